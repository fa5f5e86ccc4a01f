#include "cpu8086/cpu8086.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include <setjmp.h>
#include <signal.h>

#include "cpu8086/instructions.h"
#include "pc/machine.h"
#include "show/show_image.h"
#include "util/text.h"

namespace sp {
namespace {

constexpr u32 kMegabyte = Memory::kSize;
// Real-mode addresses reach FFFF:FFFF = 10FFEFh; on the 8086 they wrap to the first 64 KiB.
constexpr u32 kWrapSize = machine::kSegmentSize;
// Video memory (A000:0000 to BFFF:FFFF) is a device, reached through callbacks: stores to it are
// the show's busiest, and the emulator's own path for stores into its RAM is slower.
constexpr u32 kVideoStart = 0xA0000;
constexpr u32 kVideoEnd = 0xC0000;

constexpr u8 kStatusRetrace = 0x08;
constexpr u8 kStatusDisplayDisabled = 0x01;  // also set during the vertical retrace

constexpr u32 kFlagZero = 0x0040;
constexpr u32 kFlagTrap = 0x0100;
constexpr u32 kFlagInterrupt = 0x0200;
constexpr u32 kFlagsAtStart = 0x0202;  // DOS starts a program with interrupts enabled

// The BIOS and DOS services live behind their interrupt vectors as a few bytes of code in the
// ROM area: `int n` (which the core answers natively), then `retf 2`, so that a handler that
// chains with pushf and a far call gets the service too, with the flags it sets.
struct Service {
  u8 vector;
  FarPtr entry;
};
constexpr std::array<Service, 3> kServices = {{
    {0x10, {0xF000, 0xF065}},
    {0x16, {0xF000, 0xE82E}},
    {0x21, {0xF000, 0xFF10}},
}};
constexpr u8 kOpIret = 0xCF;

// The work that the runaway budget counts, in units of a plain instruction's: what costs more
// than one in the emulator counts as much more, so that whatever a program does, the budget of a
// frame runs out in about the same time. A store goes through the emulator's slow path, a read
// of video memory through a callback; each stop and restart of the processor, a service call and
// a new emulator cost far more again.
constexpr u32 kStoreWork = 12;
constexpr u32 kReadWork = 3;
constexpr std::uint64_t kRestartWork = 150;
constexpr std::uint64_t kServiceWork = 50;
constexpr std::uint64_t kReopenWork = 100'000;
constexpr std::uint64_t kDecodeWork = 400;

// Blocks whose decoding is kept, and blocks decoded (code translated anew) before the emulator
// is opened again (code that keeps rewriting itself).
constexpr std::size_t kBlocksKept = 1 << 12;
constexpr std::uint64_t kBlocksPerOpen = 50'000;

// The time-stamp counter: frames since the start at a 4.77 MHz clock's 68,000 ticks a frame,
// and within a frame the work done, up to the next frame's count.
constexpr std::uint64_t kTimeStampPerFrame = 68'000;

// cpuid: a processor that names itself "Emulated8086" and reports a floating-point unit.
std::array<u32, 4> cpuid(u32 leaf) {
  auto text = [](const char(&s)[5]) {
    return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
  };
  switch (leaf) {
    case 0:
      return {1, text("Emul"), text("8086"), text("ated")};  // EAX, EBX, ECX, EDX
    case 1:
      return {0x0400, 0, 0, 1};
    default:
      return {0, 0, 0, 0};
  }
}
constexpr u8 kOpHlt = 0xF4;

std::string at_address(u16 cs, u16 ip) {
  return " at " + hex(cs, 4) + ":" + hex(ip, 4);
}

u32 linear(u16 segment, u16 offset) {
  return u32{segment} * 16 + offset;  // up to 10FFEFh: the wrap area is mapped
}

// Unicorn 2.0.1 aborts the process on a few instruction encodings it cannot translate (a far
// jump or call through a register, FF /3 and FF /5 with a register operand). Hostile code must
// not end the player that way: while the processor runs, SIGABRT jumps back to the run, which
// gives up the emulator (its state is lost) and stops with a message.
sigjmp_buf* g_abort_return = nullptr;

extern "C" void return_from_abort(int) {
  if (g_abort_return != nullptr) siglongjmp(*g_abort_return, 1);
}

// Runs the processor with SIGABRT caught; false when the emulator aborted.
bool start_guarded(uc_engine* uc, std::uint64_t begin, uc_err& error) {
  sigjmp_buf here;
  struct sigaction caught {};
  struct sigaction previous {};
  caught.sa_handler = return_from_abort;
  sigemptyset(&caught.sa_mask);
  sigaction(SIGABRT, &caught, &previous);
  g_abort_return = &here;
  volatile bool finished = false;
  if (sigsetjmp(here, 1) == 0) {
    error = uc_emu_start(uc, begin, 0, 0, 0);
    finished = true;
  }
  g_abort_return = nullptr;
  sigaction(SIGABRT, &previous, nullptr);
  return finished;
}

}  // namespace

void check_dos_load(const ShowFile& file) {
  const MzHeader& h = file.header;
  const std::size_t end = std::size_t{h.relocation_table} + std::size_t{h.relocations} * 4;
  if (h.relocations > 0 && end > file.header_bytes.size()) {
    throw MalformedShow({"relocation table: " + std::to_string(h.relocations) +
                         " entries at offset 0x" + hex(h.relocation_table, 2) + " end at byte " +
                         std::to_string(end) + ", past the header's " +
                         std::to_string(file.header_bytes.size()) + " bytes"});
  }
}

struct Cpu8086::Engine {
  enum class Beam { kDisplay, kRetraceNext, kRetrace };

  // What the core knows of a block of code, from decoding it when it was first entered.
  struct Block {
    u32 address = ~u32{0};
    u32 size = 0;
    u32 work = 0;
    int special = -1;  // offset of the first instruction that must not run as the emulator would
    std::vector<u8> bytes;  // as decoded: a block whose bytes changed is decoded again
  };

  Pc& pc;
  uc_engine* uc = nullptr;

  // The retrace as the program's polls see it: each poll moves the beam on, and the poll that
  // finds the retrace begun presents the frame.
  Beam beam = Beam::kDisplay;

  std::uint64_t work = 0;
  std::uint64_t since_frame = 0;
  std::uint64_t work_budget = kInstructionsPerFrame;
  bool ran_on = false;

  // What stopped the processor, for the loop around it.
  std::optional<u8> exit_code;
  std::optional<u8> enter_vector;  // an interrupt into a handler of the program
  u16 enter_return = 0;            // the IP that the handler returns to
  bool enter_reopens = false;      // the interrupt is a processor exception: see reopen()
  bool key_wait = false;           // int 16h AH=00h found the key buffer empty
  bool bios_waits = false;         // the BIOS waits for a key with interrupts enabled
  bool stopped = false;
  bool reopen_wanted = false;
  std::string stop_message;
  std::exception_ptr failure;  // thrown inside a hook (the frame limit, a host), rethrown after

  std::vector<Block> blocks = std::vector<Block>(kBlocksKept);  // by address, one a slot
  std::uint64_t blocks_decoded = 0;                             // since the emulator was opened
  std::vector<std::uint64_t> exits;
  std::optional<std::pair<u32, u32>> flush;  // a block to translate again, before the next run
  std::uint64_t reopens = 0;
  u32 random_state = 0x2545F491;

  explicit Engine(Pc& machine) : pc(machine) {}
  ~Engine() { close(); }

  template <typename T>
  T reg(int id) {
    T value{};
    uc_reg_read(uc, id, &value);
    return value;
  }
  template <typename T>
  void set_reg(int id, T value) {
    uc_reg_write(uc, id, &value);
  }
  u16 cs() { return reg<u16>(UC_X86_REG_CS); }
  u16 ip() { return reg<u16>(UC_X86_REG_IP); }
  u32 flags() { return reg<u32>(UC_X86_REG_EFLAGS); }

  // Every stop the core asks for; a run that ends without one was ended by the processor.
  void stop_processor() {
    stopped = true;
    uc_emu_stop(uc);
  }
  void stop(std::string message) {
    if (stop_message.empty()) stop_message = std::move(message);
    stop_processor();
  }

  // Runs a hook's work; what it throws stops the processor and is thrown again after the run
  // (an exception must not pass through the emulator's own frames).
  template <typename F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      stop_processor();
    }
  }

  // --- opening the emulator, and opening it again with the machine's state carried over

  void open() {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
      uc = nullptr;
      throw std::runtime_error("the 8086 emulator cannot start");
    }
    u8* base = pc.memory().all().data();
    const bool mapped =
        uc_mem_map_ptr(uc, 0, kVideoStart, UC_PROT_ALL, base) == UC_ERR_OK &&
        uc_mmio_map(uc, kVideoStart, kVideoEnd - kVideoStart, &Engine::on_video_read, this,
                    &Engine::on_video_write, this) == UC_ERR_OK &&
        uc_mem_map_ptr(uc, kVideoEnd, kMegabyte - kVideoEnd, UC_PROT_ALL, base + kVideoEnd) ==
            UC_ERR_OK &&
        uc_mem_map_ptr(uc, kMegabyte, kWrapSize, UC_PROT_ALL, base) == UC_ERR_OK;
    uc_hook hook;
    const bool hooked =
        uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Engine::on_in), this, 1, 0,
                    UC_X86_INS_IN) == UC_ERR_OK &&
        uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Engine::on_out), this, 1, 0,
                    UC_X86_INS_OUT) == UC_ERR_OK &&
        uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Engine::on_interrupt), this,
                    1, 0) == UC_ERR_OK &&
        uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Engine::on_block), this, 1,
                    0) == UC_ERR_OK &&
        uc_ctl_exits_enable(uc) == UC_ERR_OK;
    if (!mapped || !hooked) throw std::runtime_error("the 8086 emulator cannot be set up");
    blocks.assign(kBlocksKept, Block{});
    blocks_decoded = 0;
    exits.clear();
    flush.reset();
  }

  // Unicorn 2.0.1 frees a page's bitmap of translated code (made for a page with code that is
  // written often) when the page's last translation goes, but not when it closes: with every
  // translation removed first, an emulator closed at a reopen leaks nothing.
  void close() {
    if (uc == nullptr) return;
    uc_ctl_remove_cache(uc, 0, kMegabyte + kWrapSize);
    uc_close(uc);
    uc = nullptr;
  }

  // The registers that a program in real mode can reach.
  static constexpr std::array<int, 16> kRegisters32 = {
      UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX,   UC_X86_REG_EDX,
      UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP,   UC_X86_REG_ESP,
      UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_MXCSR, UC_X86_REG_CS,
      UC_X86_REG_DS,  UC_X86_REG_ES,     UC_X86_REG_SS,    UC_X86_REG_FS};

  // Unicorn keeps the processor's pending-exception state to itself, so that a second divide
  // error after a handler has returned would be taken for a double fault; the emulator's
  // bookkeeping of code that rewrote itself also grows. A new emulator, with every register and
  // the memory carried over, starts both afresh.
  void reopen() {
    std::array<u32, kRegisters32.size()> r{};
    for (std::size_t i = 0; i < r.size(); ++i) uc_reg_read(uc, kRegisters32[i], &r[i]);
    const u16 gs = reg<u16>(UC_X86_REG_GS);
    std::array<std::array<u8, 16>, 8> fp{};
    std::array<std::array<u8, 16>, 8> xmm{};
    for (int i = 0; i < 8; ++i) {
      uc_reg_read(uc, UC_X86_REG_FP0 + i, fp[i].data());
      uc_reg_read(uc, UC_X86_REG_XMM0 + i, xmm[i].data());
    }
    const u16 fpcw = reg<u16>(UC_X86_REG_FPCW);
    const u16 fpsw = reg<u16>(UC_X86_REG_FPSW);
    const u16 fptag = reg<u16>(UC_X86_REG_FPTAG);
    close();
    open();
    for (std::size_t i = 0; i < r.size(); ++i) uc_reg_write(uc, kRegisters32[i], &r[i]);
    set_reg<u16>(UC_X86_REG_GS, gs);
    for (int i = 0; i < 8; ++i) {
      uc_reg_write(uc, UC_X86_REG_FP0 + i, fp[i].data());
      uc_reg_write(uc, UC_X86_REG_XMM0 + i, xmm[i].data());
    }
    set_reg<u16>(UC_X86_REG_FPCW, fpcw);
    set_reg<u16>(UC_X86_REG_FPSW, fpsw);
    set_reg<u16>(UC_X86_REG_FPTAG, fptag);
    ++reopens;
    add_work(kReopenWork);
  }

  void add_work(std::uint64_t units) {
    work += units;
    since_frame += units;
    if (since_frame > work_budget) ran_on = true;
  }

  // --- ports

  u8 in8(u16 port) {
    if (port != machine::kPortInputStatus) return pc.in8(port);
    switch (beam) {
      case Beam::kRetrace:  // the retrace that began at the last frame ends
        beam = Beam::kDisplay;
        return kStatusRetrace | kStatusDisplayDisabled;
      case Beam::kDisplay:  // the display period: the next poll finds the retrace begun
        beam = Beam::kRetraceNext;
        return 0;
      case Beam::kRetraceNext:
        // The frame is presented here, inside the poll: the processor goes on to the end of
        // its block, and a stop asked for now would only take effect there.
        guarded([this] { present_frame(); });
        return kStatusRetrace | kStatusDisplayDisabled;
    }
    return 0;
  }

  static u32 on_in(uc_engine*, u32 port, int size, void* self) {
    auto& e = *static_cast<Engine*>(self);
    u32 value = 0;
    for (int i = 0; i < size; ++i) value |= u32{e.in8(static_cast<u16>(port + i))} << (8 * i);
    return value;
  }

  static void on_out(uc_engine*, u32 port, int size, u32 value, void* self) {
    auto& e = *static_cast<Engine*>(self);
    for (int i = 0; i < size; ++i) {
      e.pc.out8(static_cast<u16>(port + i), static_cast<u8>(value >> (8 * i)));
    }
  }

  // --- video memory

  static std::uint64_t on_video_read(uc_engine*, std::uint64_t offset, unsigned size, void* self) {
    const u8* bytes = static_cast<Engine*>(self)->pc.memory().all().data() + kVideoStart;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size && offset + i < kVideoEnd - kVideoStart; ++i) {
      value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
  }

  static void on_video_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value,
                             void* self) {
    Memory& memory = static_cast<Engine*>(self)->pc.memory();
    u8* bytes = memory.all().data() + kVideoStart;
    unsigned stored = 0;
    for (; stored < size && offset + stored < kVideoEnd - kVideoStart; ++stored) {
      bytes[offset + stored] = static_cast<u8>(value >> (8 * stored));
    }
    memory.mark_written(kVideoStart + static_cast<u32>(offset), stored);
  }

  // --- blocks

  // Whether the block's bytes are still those it was decoded from.
  bool unchanged(const Block& b) const {
    const u8* code = pc.memory().all().data();
    const u32 from = b.address & 0xFFFFF;
    if (from + b.size <= kMegabyte) return std::memcmp(b.bytes.data(), code + from, b.size) == 0;
    for (u32 i = 0; i < b.size; ++i) {
      if (b.bytes[i] != code[(from + i) & 0xFFFFF]) return false;
    }
    return true;
  }

  // The block at `address`, decoded when it is first entered or when its bytes have changed.
  const Block& block_at(u32 address, u32 size) {
    Block& b = blocks[(address ^ (address >> 11)) % blocks.size()];
    if (b.address == address && b.size == size && unchanged(b)) return b;
    ++blocks_decoded;
    add_work(kDecodeWork);  // the emulator translated the block anew, too
    const u8* code = pc.memory().all().data();
    b.address = address;
    b.size = size;
    b.work = 0;
    b.special = -1;
    b.bytes.resize(size);
    for (u32 i = 0; i < size; ++i) b.bytes[i] = code[(address + i) & 0xFFFFF];
    for (u32 at = 0; at < size;) {
      const Instruction in = decode_instruction(b.bytes.data() + at, size - at);
      if (in.length == 0) break;
      if (in.policy != InstructionPolicy::kRun) {
        b.special = static_cast<int>(at);
        break;
      }
      b.work += 1 + (in.stores ? kStoreWork : 0) + (in.reads ? kReadWork : 0);
      at += in.length;
    }
    return b;
  }

  static void on_block(uc_engine*, std::uint64_t address, u32 size, void* self) {
    static_cast<Engine*>(self)->enter_block(static_cast<u32>(address), size);
  }

  void enter_block(u32 address, u32 size) {
    // The BIOS keyboard handler's address: the emulated handler runs, then the `iret` there.
    if (address == Pc::kBiosKeyboardHandler.linear()) pc.run_bios_keyboard_handler();
    const Block& b = block_at(address, size);
    if (b.special >= 0) {
      // A stop here keeps the block from running: the instruction is answered between runs, and
      // the instructions before it run up to an exit at its address.
      if (b.special > 0) {
        exits.push_back(address + static_cast<u32>(b.special));
        flush = {address, size};
      }
      stop_processor();
      return;
    }
    add_work(b.work);
    if (ran_on) {
      stop_processor();
    } else if (blocks_decoded > kBlocksPerOpen) {
      reopen_wanted = true;  // code that keeps rewriting itself: see reopen()
      stop_processor();
    } else if (pc.keyboard_byte_waiting() && (flags() & kFlagInterrupt)) {
      stop_processor();  // a key byte waits and the processor takes interrupts: take it now
    }
  }

  // --- interrupts

  static void on_interrupt(uc_engine*, u32 number, void* self) {
    auto& e = *static_cast<Engine*>(self);
    e.guarded([&e, number] { e.interrupt(static_cast<u8>(number)); });
  }

  FarPtr vector(u8 number) const {
    const Memory& m = pc.memory();
    return {m.read16(0, static_cast<u16>(number * 4 + 2)),
            m.read16(0, static_cast<u16>(number * 4))};
  }

  // Where an interrupt came from: the instruction's address, the IP that a handler returns to,
  // and whether the processor raised it (an exception) rather than an `int`.
  struct Source {
    u16 at;
    u16 back;
    bool exception;
  };

  Source source_of(u8 number, u16 from_cs, u16 from_ip) const {
    const Memory& m = pc.memory();
    auto byte_before = [&](u16 n) { return m.read8(from_cs, static_cast<u16>(from_ip - n)); };
    // An `int n`, int3, into and icebp report the address after themselves.
    if (byte_before(2) == 0xCD && byte_before(1) == number) {
      return {static_cast<u16>(from_ip - 2), from_ip, false};
    }
    if ((number == 3 && byte_before(1) == 0xCC) || (number == 4 && byte_before(1) == 0xCE) ||
        (number == 1 && byte_before(1) == 0xF1)) {
      return {static_cast<u16>(from_ip - 1), from_ip, false};
    }
    if (number == 0) {
      // A divide error: the 8086 returns past the division.
      std::array<u8, 15> code{};
      for (u16 i = 0; i < code.size(); ++i)
        code[i] = m.read8(from_cs, static_cast<u16>(from_ip + i));
      const Instruction in = decode_instruction(code.data(), code.size());
      return {from_ip, static_cast<u16>(from_ip + in.length), true};
    }
    return {from_ip, from_ip, true};
  }

  void interrupt(u8 number) {
    const u16 from_cs = cs();
    const Source source = source_of(number, from_cs, ip());
    if (!source.exception) {
      for (const Service& service : kServices) {
        if (service.vector != number) continue;
        const bool from_stub = FarPtr{from_cs, source.at} == service.entry;
        if (from_stub || vector(number) == service.entry) {
          serve(number);
          return;
        }
      }
    }
    if (vector(number) != FarPtr{}) {
      enter_vector = number;  // the program's own handler, entered between runs
      enter_return = source.back;
      enter_reopens = source.exception && (number == 0 || (number >= 10 && number <= 13));
      stop_processor();
      return;
    }
    stop("int " + hex(number, 2) + "h" + (source.exception ? exception_name(number) : "") +
         " is not provided" + at_address(from_cs, source.at));
  }

  static std::string exception_name(u8 number) {
    switch (number) {
      case 0:
        return " (a divide error)";
      case 1:
        return " (a single step)";
      case 5:
        return " (a bound range)";
      case 7:
        return " (no floating-point unit)";
      case 13:
        return " (a general protection fault)";
      case 16:
        return " (a floating-point error)";
      default:
        return " (a processor exception)";
    }
  }

  void not_provided(u8 number, const std::string& function) {
    stop("int " + hex(number, 2) + "h function " + function + " is not provided" +
         at_address(cs(), static_cast<u16>(ip() - 2)));
  }

  void set_zero_flag(bool zero) {
    const u32 f = flags();
    set_reg<u32>(UC_X86_REG_EFLAGS, zero ? (f | kFlagZero) : (f & ~kFlagZero));
  }

  void serve(u8 number) {
    const u16 ax = reg<u16>(UC_X86_REG_AX);
    const u8 ah = static_cast<u8>(ax >> 8);
    const u8 al = static_cast<u8>(ax);
    add_work(kServiceWork);
    switch (number) {
      case 0x10:
        if (ah == 0x00) {
          const u8 mode = al & 0x7F;  // bit 7: keep video memory; the PC clears it anyway
          if (mode != machine::kTextMode && mode != machine::kGraphicsMode) {
            return not_provided(number, "00h with mode " + hex(al, 2) + "h");
          }
          pc.bios_set_video_mode(al);
        } else if (ax == 0x1012 || ax == 0x1017) {
          const u16 first = reg<u16>(UC_X86_REG_BX);
          const u16 count = reg<u16>(UC_X86_REG_CX);
          const FarPtr table{reg<u16>(UC_X86_REG_ES), reg<u16>(UC_X86_REG_DX)};
          add_work(count);
          if (ax == 0x1012) {
            pc.bios_write_dac_block(first, count, table);
          } else {
            pc.bios_read_dac_block(first, count, table);
          }
        } else {
          not_provided(number, ah == 0x10 ? hex(ax, 4) + "h" : hex(ah, 2) + "h");
        }
        return;
      case 0x16:
        if (ah == 0x00) {
          if (pc.bios_key_available()) {
            set_reg<u16>(UC_X86_REG_AX, pc.bios_read_key());
          } else {
            key_wait = true;  // wait a frame, then run the `int 16h` again
            stop_processor();
          }
        } else if (ah == 0x01) {
          if (pc.bios_key_available()) set_reg<u16>(UC_X86_REG_AX, pc.bios_peek_key());
          set_zero_flag(!pc.bios_key_available());
        } else {
          not_provided(number, hex(ah, 2) + "h");
        }
        return;
      case 0x21:
        if (ah == 0x09) {
          const std::uint64_t before = pc.standard_output().size();
          pc.dos_print_dollar_text({reg<u16>(UC_X86_REG_DS), reg<u16>(UC_X86_REG_DX)});
          add_work(pc.standard_output().size() - before);
          set_reg<u16>(UC_X86_REG_AX, static_cast<u16>((ax & 0xFF00) | '$'));
        } else if (ah == 0x4C) {
          exit_code = al;
          stop_processor();
        } else {
          not_provided(number, hex(ah, 2) + "h");
        }
        return;
      default:
        return;
    }
  }

  // Pushes FLAGS, CS and the return IP and continues in the handler of the vector, with
  // interrupts and single steps disabled, as the processor enters an interrupt.
  void enter_interrupt(u8 number, u16 back) {
    Memory& m = pc.memory();
    const u16 ss = reg<u16>(UC_X86_REG_SS);
    u16 sp = reg<u16>(UC_X86_REG_SP);
    const u32 f = flags();
    for (const u16 word : {static_cast<u16>(f), cs(), back}) {
      sp = static_cast<u16>(sp - 2);
      m.write16(ss, sp, word);
    }
    set_reg<u16>(UC_X86_REG_SP, sp);
    set_reg<u32>(UC_X86_REG_EFLAGS, f & ~(kFlagInterrupt | kFlagTrap));
    const FarPtr handler = vector(number);
    set_reg<u16>(UC_X86_REG_CS, handler.segment);
    set_reg<u16>(UC_X86_REG_IP, handler.offset);
  }

  // A waiting key byte raises interrupt 09h when the processor takes interrupts (or the BIOS
  // waits for a key, with interrupts enabled).
  void take_keyboard_interrupt() {
    if (!pc.keyboard_byte_waiting()) {
      bios_waits = false;
      return;
    }
    if (!(flags() & kFlagInterrupt) && !bios_waits) return;
    pc.latch_keyboard_byte();
    enter_interrupt(machine::kKeyboardVector, ip());
  }

  void present_frame() {
    since_frame = 0;
    beam = Beam::kRetrace;
    pc.wait_vertical_retrace();
  }

  // --- instructions that an 8086 lacks (cpu8086/instructions.h)

  std::uint64_t time_stamp() {
    return std::uint64_t{pc.frames_presented()} * kTimeStampPerFrame +
           std::min<std::uint64_t>(since_frame, kTimeStampPerFrame - 1);
  }

  void answer_host(HostInstruction host) {
    switch (host) {
      case HostInstruction::kRdtsc:
      case HostInstruction::kRdtscp: {
        const std::uint64_t t = time_stamp();
        set_reg<u32>(UC_X86_REG_EAX, static_cast<u32>(t));
        set_reg<u32>(UC_X86_REG_EDX, static_cast<u32>(t >> 32));
        if (host == HostInstruction::kRdtscp) set_reg<u32>(UC_X86_REG_ECX, 0);
        return;
      }
      case HostInstruction::kRdpmc:
        set_reg<u32>(UC_X86_REG_EAX, 0);
        set_reg<u32>(UC_X86_REG_EDX, 0);
        return;
      case HostInstruction::kCpuid: {
        const std::array<u32, 4> leaf = cpuid(reg<u32>(UC_X86_REG_EAX));
        set_reg<u32>(UC_X86_REG_EAX, leaf[0]);
        set_reg<u32>(UC_X86_REG_EBX, leaf[1]);
        set_reg<u32>(UC_X86_REG_ECX, leaf[2]);
        set_reg<u32>(UC_X86_REG_EDX, leaf[3]);
        return;
      }
      case HostInstruction::kNone:
        return;
    }
  }

  // The invalid-opcode exception at CS:IP: an `int 06h` there is the interrupt itself.
  void invalid_instruction(const char* name) {
    const u16 at_cs = cs();
    const u16 at_ip = ip();
    const Memory& m = pc.memory();
    const bool int06 = m.read8(at_cs, at_ip) == 0xCD && m.read8(at_cs, u16(at_ip + 1)) == 0x06;
    if (vector(6) != FarPtr{}) {
      enter_interrupt(6, int06 ? static_cast<u16>(at_ip + 2) : at_ip);
      return;
    }
    if (int06) throw CodeStopped("int 06h is not provided" + at_address(at_cs, at_ip));
    if (name != nullptr) {
      throw CodeStopped(std::string("the show's code runs ") + name +
                        ", which the processor does not have," + at_address(at_cs, at_ip));
    }
    throw CodeStopped("the show's code runs an instruction the processor does not know" +
                      at_address(at_cs, at_ip));
  }

  // The instruction at CS:IP, where the processor stopped before it; false when it may run.
  bool answer_instruction() {
    const u16 at_cs = cs();
    const u16 at_ip = ip();
    std::array<u8, 15> code{};
    for (u16 i = 0; i < code.size(); ++i) {
      code[i] = pc.memory().read8(at_cs, static_cast<u16>(at_ip + i));
    }
    const Instruction in = decode_instruction(code.data(), code.size());
    switch (in.policy) {
      case InstructionPolicy::kRun:
        return false;
      case InstructionPolicy::kStop:
        throw CodeStopped(std::string("the show's code runs ") + in.name +
                          ", which the PC does not provide," + at_address(at_cs, at_ip));
      case InstructionPolicy::kInvalid:
        invalid_instruction(in.name);
        return true;
      case InstructionPolicy::kHost:
        answer_host(in.host);
        set_reg<u16>(UC_X86_REG_IP, static_cast<u16>(at_ip + in.length));
        return true;
    }
    return false;
  }

  std::string describe(uc_err error) {
    switch (error) {
      case UC_ERR_READ_UNMAPPED:
      case UC_ERR_WRITE_UNMAPPED:
      case UC_ERR_FETCH_UNMAPPED:
        return "the show's code reaches outside the PC's 1 MiB of memory";
      case UC_ERR_FETCH_PROT:
        return "the show's code jumps into video memory, where the PC runs no code";
      default:
        return std::string("the show's code stopped the processor (") + uc_strerror(error) + ")";
    }
  }

  // One run of the processor, up to its next stop.
  uc_err start() {
    if (flush) {
      uc_ctl_remove_cache(uc, flush->first, flush->first + flush->second);
      flush.reset();
    }
    if (!exits.empty()) uc_ctl_set_exits(uc, exits.data(), exits.size());
    add_work(kRestartWork);
    stopped = false;
    uc_err error = UC_ERR_OK;
    if (!start_guarded(uc, linear(cs(), ip()), error)) {
      close();  // the translation it gave up is dropped with it
      throw CodeStopped(
          "the show's code has an instruction that the emulated 8086 cannot "
          "translate (the emulator gave up)");
    }
    return error;
  }

  [[noreturn]] void run() {
    for (;;) {
      take_keyboard_interrupt();
      const uc_err error = start();
      if (failure) std::rethrow_exception(failure);
      const u16 at_cs = cs();
      const u16 at_ip = ip();
      if (error == UC_ERR_INSN_INVALID) {
        invalid_instruction(nullptr);
        continue;
      }
      if (error != UC_ERR_OK) throw CodeStopped(describe(error) + at_address(at_cs, at_ip));
      if (!stop_message.empty()) throw CodeStopped(stop_message);
      if (ran_on) throw CodeStopped("the show's code runs on without waiting for the retrace");
      if (exit_code) pc.dos_exit(*exit_code);
      if (reopen_wanted) {
        reopen_wanted = false;
        reopen();
      }
      if (key_wait) {
        key_wait = false;
        set_reg<u16>(UC_X86_REG_IP, static_cast<u16>(at_ip - 2));
        present_frame();
        bios_waits = true;
        continue;
      }
      if (enter_vector) {
        const u8 number = *enter_vector;
        enter_vector.reset();
        if (enter_reopens) reopen();
        enter_interrupt(number, enter_return);
        continue;
      }
      if (answer_instruction()) continue;
      if (!stopped && pc.memory().read8(at_cs, static_cast<u16>(at_ip - 1)) == kOpHlt) {
        // The processor would wait for an interrupt, and nothing but a key brings one.
        throw CodeStopped("the show's code halts the processor" +
                          at_address(at_cs, static_cast<u16>(at_ip - 1)));
      }
    }
  }
};

Cpu8086::Cpu8086(Pc& pc, const ShowFile& file, std::uint64_t instructions_per_frame)
    : engine_(std::make_unique<Engine>(pc)) {
  engine_->work_budget = instructions_per_frame;
  check_dos_load(file);
  load_show(pc, file);
  Memory& m = pc.memory();
  const MzHeader& h = file.header;
  for (u16 i = 0; i < h.relocations; ++i) {
    const std::size_t at = h.relocation_table + std::size_t{i} * 4;
    const u16 offset = static_cast<u16>(file.header_bytes[at] | file.header_bytes[at + 1] << 8);
    const u16 segment =
        static_cast<u16>(file.header_bytes[at + 2] | file.header_bytes[at + 3] << 8);
    const u16 place = static_cast<u16>(Pc::kImageSegment + segment);
    m.write16(place, offset, static_cast<u16>(m.read16(place, offset) + Pc::kImageSegment));
  }

  // The program segment prefix: int 20h at 0, the end of the program's memory at 2, the DOS
  // call at 50h, an empty command line at 80h.
  std::memset(m.writable(kPspSegment, 0, 0x100), 0, 0x100);
  m.write8(kPspSegment, 0x00, 0xCD);
  m.write8(kPspSegment, 0x01, 0x20);
  m.write16(kPspSegment, 0x02, Pc::kVgaSegment);
  m.write8(kPspSegment, 0x50, 0xCD);
  m.write8(kPspSegment, 0x51, 0x21);
  m.write8(kPspSegment, 0x52, 0xCB);
  m.write8(kPspSegment, 0x81, 0x0D);

  // The services behind their vectors, and the `iret` of the BIOS keyboard handler.
  for (const Service& service : kServices) {
    const u8 stub[] = {0xCD, service.vector, 0xCA, 0x02, 0x00};  // int n; retf 2
    for (u16 i = 0; i < sizeof stub; ++i) {
      m.write8(service.entry.segment, static_cast<u16>(service.entry.offset + i), stub[i]);
    }
    m.write16(0, static_cast<u16>(service.vector * 4), service.entry.offset);
    m.write16(0, static_cast<u16>(service.vector * 4 + 2), service.entry.segment);
  }
  m.write8(Pc::kBiosKeyboardHandler.segment, Pc::kBiosKeyboardHandler.offset, kOpIret);

  Engine& e = *engine_;
  e.open();

  e.set_reg<u16>(UC_X86_REG_SS, static_cast<u16>(Pc::kImageSegment + h.initial_ss));
  e.set_reg<u16>(UC_X86_REG_SP, h.initial_sp);
  e.set_reg<u16>(UC_X86_REG_DS, kPspSegment);
  e.set_reg<u16>(UC_X86_REG_ES, kPspSegment);
  e.set_reg<u16>(UC_X86_REG_CS, static_cast<u16>(Pc::kImageSegment + h.initial_cs));
  e.set_reg<u16>(UC_X86_REG_IP, h.initial_ip);
  e.set_reg<u32>(UC_X86_REG_EFLAGS, kFlagsAtStart);
}

Cpu8086::~Cpu8086() = default;

void Cpu8086::run() {
  // The processor takes the keyboard interrupt from here on; the PC holds every byte back.
  engine_->pc.disable_interrupts();
  engine_->run();
}

std::uint64_t Cpu8086::work() const {
  return engine_->work;
}

std::uint64_t Cpu8086::reopens() const {
  return engine_->reopens;
}

}  // namespace sp
