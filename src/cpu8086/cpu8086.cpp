#include "cpu8086/cpu8086.h"

#include <unicorn/unicorn.h>

#include <array>
#include <cstring>
#include <optional>

#include <setjmp.h>
#include <signal.h>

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

  Pc& pc;
  uc_engine* uc = nullptr;

  // The retrace as the program's polls see it: each poll moves the beam on, and the poll that
  // finds the retrace begun presents the frame.
  Beam beam = Beam::kDisplay;
  u32 frames_due = 0;

  std::uint64_t instructions = 0;
  std::uint64_t since_frame = 0;
  std::uint64_t instruction_budget = kInstructionsPerFrame;
  bool ran_on = false;

  // What stopped the processor, for the loop around it.
  std::optional<u8> exit_code;
  std::optional<u8> enter_vector;  // a software interrupt into a handler of the program
  bool key_wait = false;           // int 16h AH=00h found the key buffer empty
  bool bios_waits = false;         // the BIOS waits for a key with interrupts enabled
  bool watch_interrupt_flag = false;
  bool stopped = false;
  std::string stop_message;
  std::optional<u32> handler_return;  // where the keyboard interrupt returns to

  explicit Engine(Pc& machine) : pc(machine) {}
  ~Engine() {
    if (uc != nullptr) uc_close(uc);
  }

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
        beam = Beam::kRetrace;
        ++frames_due;
        stop_processor();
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
    u8* bytes = static_cast<Engine*>(self)->pc.memory().all().data() + kVideoStart;
    for (unsigned i = 0; i < size && offset + i < kVideoEnd - kVideoStart; ++i) {
      bytes[offset + i] = static_cast<u8>(value >> (8 * i));
    }
  }

  // --- instructions

  static void on_instruction(uc_engine*, std::uint64_t address, u32, void* self) {
    auto& e = *static_cast<Engine*>(self);
    // The BIOS keyboard handler's address: the emulated handler runs, then the `iret` there.
    // (One hook for every instruction: each further code hook costs as much again.)
    if (address == Pc::kBiosKeyboardHandler.linear()) e.pc.run_bios_keyboard_handler();
    ++e.instructions;
    if (++e.since_frame > e.instruction_budget) {
      e.ran_on = true;
      e.stop_processor();
    } else if (e.watch_interrupt_flag && (e.flags() & kFlagInterrupt)) {
      // A key byte waits and the program has just enabled interrupts: take it now.
      e.watch_interrupt_flag = false;
      e.stop_processor();
    }
  }

  // --- interrupts

  static void on_interrupt(uc_engine*, u32 number, void* self) {
    static_cast<Engine*>(self)->interrupt(static_cast<u8>(number));
  }

  FarPtr vector(u8 number) const {
    const Memory& m = pc.memory();
    return {m.read16(0, static_cast<u16>(number * 4 + 2)),
            m.read16(0, static_cast<u16>(number * 4))};
  }

  void interrupt(u8 number) {
    const u16 from_cs = cs();
    const u16 from_ip = ip();  // after the `int` instruction
    for (const Service& service : kServices) {
      if (service.vector != number) continue;
      const bool from_stub = FarPtr{from_cs, static_cast<u16>(from_ip - 2)} == service.entry;
      if (from_stub || vector(number) == service.entry) {
        serve(number);
        return;
      }
    }
    if (vector(number) != FarPtr{}) {
      enter_vector = number;  // the program's own handler, entered between runs
      stop_processor();
      return;
    }
    stop("int " + hex(number, 2) + "h is not provided" + at_address(from_cs, from_ip));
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
          pc.dos_print_dollar_text({reg<u16>(UC_X86_REG_DS), reg<u16>(UC_X86_REG_DX)});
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

  // Pushes FLAGS, CS and IP and continues in the handler of the vector, with interrupts and
  // single steps disabled, as the processor enters an interrupt.
  void enter_interrupt(u8 number) {
    Memory& m = pc.memory();
    const u16 ss = reg<u16>(UC_X86_REG_SS);
    u16 sp = reg<u16>(UC_X86_REG_SP);
    const u32 f = flags();
    const u16 from_cs = cs();
    const u16 from_ip = ip();
    for (const u16 word : {static_cast<u16>(f), from_cs, from_ip}) {
      sp = static_cast<u16>(sp - 2);
      m.write16(ss, sp, word);
    }
    set_reg<u16>(UC_X86_REG_SP, sp);
    set_reg<u32>(UC_X86_REG_EFLAGS, f & ~(kFlagInterrupt | kFlagTrap));
    const FarPtr handler = vector(number);
    set_reg<u16>(UC_X86_REG_CS, handler.segment);
    set_reg<u16>(UC_X86_REG_IP, handler.offset);
    if (number == machine::kKeyboardVector) {
      // Stop when the handler returns, so that the next waiting byte follows at once.
      handler_return = linear(from_cs, from_ip);
      std::uint64_t exit = *handler_return;
      uc_ctl_set_exits(uc, &exit, 1);
    }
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
    enter_interrupt(machine::kKeyboardVector);
  }

  void present_frame() {
    since_frame = 0;
    beam = Beam::kRetrace;
    pc.wait_vertical_retrace();
  }

  std::string describe(uc_err error) {
    switch (error) {
      case UC_ERR_READ_UNMAPPED:
      case UC_ERR_WRITE_UNMAPPED:
      case UC_ERR_FETCH_UNMAPPED:
        return "the show's code reaches outside the PC's 1 MiB of memory";
      case UC_ERR_INSN_INVALID:
        return "the show's code runs an instruction the processor does not know";
      default:
        return std::string("the show's code stopped the processor: ") + uc_strerror(error);
    }
  }

  [[noreturn]] void run() {
    for (;;) {
      take_keyboard_interrupt();
      watch_interrupt_flag = pc.keyboard_byte_waiting();
      stopped = false;
      uc_err error = UC_ERR_OK;
      if (!start_guarded(uc, linear(cs(), ip()), error)) {
        uc = nullptr;  // abandoned: closing it could fail the same way
        throw CodeStopped(
            "the show's code has an instruction that the emulated 8086 cannot "
            "translate (the emulator gave up)");
      }
      const u16 at_cs = cs();
      const u16 at_ip = ip();
      if (error != UC_ERR_OK) throw CodeStopped(describe(error) + at_address(at_cs, at_ip));
      // Frames first: the polls that presented them came before whatever stopped the run.
      while (frames_due > 0) {
        --frames_due;
        present_frame();
      }
      if (!stop_message.empty()) throw CodeStopped(stop_message);
      if (ran_on) throw CodeStopped("the show's code runs on without waiting for the retrace");
      if (exit_code) pc.dos_exit(*exit_code);
      if (key_wait) {
        key_wait = false;
        set_reg<u16>(UC_X86_REG_IP, static_cast<u16>(at_ip - 2));
        present_frame();
        bios_waits = true;
      }
      if (enter_vector) {
        const u8 number = *enter_vector;
        enter_vector.reset();
        enter_interrupt(number);
      }
      if (handler_return && *handler_return == linear(at_cs, at_ip)) {
        handler_return.reset();
        uc_ctl_set_exits(uc, nullptr, 0);
      } else if (!stopped && pc.memory().read8(at_cs, static_cast<u16>(at_ip - 1)) == kOpHlt) {
        // The processor would wait for an interrupt, and nothing but a key brings one.
        throw CodeStopped("the show's code halts the processor" +
                          at_address(at_cs, static_cast<u16>(at_ip - 1)));
      }
    }
  }
};

Cpu8086::Cpu8086(Pc& pc, const ShowFile& file, std::uint64_t instructions_per_frame)
    : engine_(std::make_unique<Engine>(pc)) {
  engine_->instruction_budget = instructions_per_frame;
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
  std::memset(m.at(kPspSegment, 0), 0, 0x100);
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
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &e.uc) != UC_ERR_OK) {
    throw std::runtime_error("the 8086 emulator cannot start");
  }
  u8* base = m.all().data();
  const bool mapped =
      uc_mem_map_ptr(e.uc, 0, kVideoStart, UC_PROT_ALL, base) == UC_ERR_OK &&
      uc_mmio_map(e.uc, kVideoStart, kVideoEnd - kVideoStart, &Engine::on_video_read, &e,
                  &Engine::on_video_write, &e) == UC_ERR_OK &&
      uc_mem_map_ptr(e.uc, kVideoEnd, kMegabyte - kVideoEnd, UC_PROT_ALL, base + kVideoEnd) ==
          UC_ERR_OK &&
      uc_mem_map_ptr(e.uc, kMegabyte, kWrapSize, UC_PROT_ALL, base) == UC_ERR_OK;
  uc_hook hook;
  const bool hooked =
      uc_hook_add(e.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Engine::on_in), &e, 1, 0,
                  UC_X86_INS_IN) == UC_ERR_OK &&
      uc_hook_add(e.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Engine::on_out), &e, 1, 0,
                  UC_X86_INS_OUT) == UC_ERR_OK &&
      uc_hook_add(e.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Engine::on_interrupt), &e, 1,
                  0) == UC_ERR_OK &&
      uc_hook_add(e.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Engine::on_instruction), &e,
                  1, 0) == UC_ERR_OK &&
      uc_ctl_exits_enable(e.uc) == UC_ERR_OK;
  if (!mapped || !hooked) throw std::runtime_error("the 8086 emulator cannot be set up");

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

std::uint64_t Cpu8086::instructions() const {
  return engine_->instructions;
}

}  // namespace sp

// Unicorn 2.0.1 leaks a little of its own bookkeeping when code stores into a page that it has
// translated (self-modifying code): not ours to free, so the leak checker is told to pass it.
#if defined(__SANITIZE_ADDRESS__)
#define SHOWPLAYER_CPU8086_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOWPLAYER_CPU8086_ASAN 1
#endif
#endif
#if defined(SHOWPLAYER_CPU8086_ASAN)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libunicorn.so\n";
}
#endif
