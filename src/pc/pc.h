// The emulated PC that the show logic believes is real: memory, a VGA adapter, the keyboard
// controller with its interrupt, the interrupt controller, the BIOS video and keyboard services
// and the DOS console.
//
// The show logic reaches it only through ports, BIOS and DOS calls, memory and the retrace wait,
// as the DOS program reached the real machine. The run (run/session.h) plugs in below through
// RetraceListener and hands each frame to its hosts (run/host.h): the retrace wait is the only
// place where emulated time passes, one frame per wait, so the frame counter is the only clock
// the show knows.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/standard_output.h"
#include "pc/types.h"

namespace sp {

class Pc;

// What a host sees of the display at the moment a frame is presented.
struct VideoState {
  u8 mode = machine::kTextMode;  // or machine::kGraphicsMode
  std::span<const u8> vram;      // FrameBuffer (64,000 bytes) or TextScreen (4,000)
  std::span<const u8, 768> dac;  // 256 × (red, green, blue), 6 bits each
  u16 display_start = 0;
  u16 line_compare = 0x3FF;  // 10 bits
};

// An owning copy of a VideoState, to keep a frame past its wait.
struct VideoSnapshot {
  u8 mode = machine::kTextMode;
  std::vector<u8> vram;
  std::array<u8, 768> dac{};
  u16 display_start = 0;
  u16 line_compare = 0x3FF;

  VideoSnapshot() = default;
  explicit VideoSnapshot(const VideoState& video) { take(video); }
  void take(const VideoState& video) {
    mode = video.mode;
    vram.assign(video.vram.begin(), video.vram.end());
    std::copy(video.dac.begin(), video.dac.end(), dac.begin());
    display_start = video.display_start;
    line_compare = video.line_compare;
  }
  VideoState view() const {
    return {mode, vram, std::span<const u8, 768>(dac), display_start, line_compare};
  }
};

// A host's hook into the retrace wait: called once per frame, after the snapshot is taken and
// before the wait returns. It may deliver key bytes (Pc::keyboard_send) and may end the run by
// throwing.
class RetraceListener {
 public:
  virtual ~RetraceListener() = default;
  virtual void on_frame(Pc& pc, u32 frame) = 0;
};

// Thrown by the DOS exit service: the program has ended with this return code.
struct ProgramExit {
  u8 code = 0;
};

// Thrown where the DOS program would hang: a malformed show played anyway reached a state that the
// program cannot leave, or the show's own code asked for what the PC does not provide (the 8086
// core). The run ends halted, with this message.
class ShowHalted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A handler routine of the program or the BIOS, reached through a far address (an interrupt
// vector or a far jump). The emulation runs it as native code.
using Routine = std::function<void()>;

class Pc {
 public:
  // Where the emulated DOS loads a program's image, and where the BIOS keeps its keyboard
  // interrupt handler (the address that interrupt vector 09h holds at boot).
  static constexpr u16 kImageSegment = 0x1000;
  static constexpr FarPtr kBiosKeyboardHandler{0xF000, 0xE987};
  static constexpr u16 kVgaSegment = 0xA000;
  static constexpr u16 kTextSegment = 0xB800;
  static constexpr std::size_t kFrameBufferSize = 64000;
  static constexpr std::size_t kTextScreenSize = 4000;
  static constexpr int kKeyBufferCapacity = 15;

  Pc();

  void set_retrace_listener(RetraceListener* listener) { listener_ = listener; }

  // DOS has booted and shows its prompt for the program being started: text mode 03h, row 0
  // "C:\>" and the program's name, the cursor on row 1.
  void boot_dos(std::string_view program_name);

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }

  // --- processor
  void disable_interrupts() { interrupts_enabled_ = false; }
  void enable_interrupts();
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // Native code at a far address: the program's own interrupt handler, say.
  void install_routine(FarPtr address, Routine routine);
  // Continues in the routine at the address (a far jump or an interrupt entry).
  void jump_far(FarPtr address);

  // --- ports (VGA 3C8h/3C9h/3D4h/3D5h/3DAh, keyboard controller 60h/61h, PIC 20h)
  u8 in8(u16 port);
  void out8(u16 port, u8 value);
  void out16(u16 port, u16 value);  // low byte to port, high byte to port + 1
  // REP OUTSB: `count` bytes from memory to one port, as `count` single writes would.
  void outsb(u16 port, FarPtr bytes, u16 count);

  // --- BIOS video services (interrupt 10h)
  void bios_set_video_mode(u8 mode);                              // AH=00h
  void bios_write_dac_block(u16 first, u16 count, FarPtr table);  // AX=1012h
  void bios_read_dac_block(u16 first, u16 count, FarPtr dest);    // AX=1017h

  // The vertical retrace wait on input status port 3DAh: returns at the start of the next
  // retrace. Emulated time passes here and only here: each wait presents one frame.
  void wait_vertical_retrace();

  // --- BIOS keyboard services (interrupt 16h)
  bool bios_key_available() const { return !key_buffer_.empty(); }                     // AH=01h
  u16 bios_peek_key() const { return key_buffer_.empty() ? 0 : key_buffer_.front(); }  // AH=01h
  u16 bios_read_key();  // AH=00h: scan code in the high byte, character in the low byte

  // --- DOS services (interrupt 21h)
  void dos_print_dollar_text(FarPtr text);  // AH=09h
  [[noreturn]] void dos_exit(u8 code);      // AH=4Ch

  // --- the keyboard, from the host's side: the controller receives one set 1 byte and raises
  // interrupt 09h, which enters whatever handler the vector holds.
  void keyboard_send(u8 byte);
  // Sees every byte the keyboard controller receives, before its interrupt (to save a run's keys).
  using KeyboardTap = std::function<void(u8 byte)>;
  void set_keyboard_tap(KeyboardTap tap) { keyboard_tap_ = std::move(tap); }

  // --- for a processor emulated outside the PC, which takes the keyboard interrupt itself: it
  // keeps the PC's interrupts disabled, so that every byte waits, and takes the bytes one by one
  // when its own interrupt flag allows.
  bool keyboard_byte_waiting() const { return !pending_keyboard_bytes_.empty(); }
  // Puts the oldest waiting byte into port 60h, as the controller does when its interrupt is
  // taken.
  void latch_keyboard_byte();
  // The BIOS keyboard handler at kBiosKeyboardHandler: reads port 60h, fills the key buffer and
  // acknowledges the keyboard and the interrupt controller.
  void run_bios_keyboard_handler() { bios_keyboard_handler(); }

  // --- what hosts and tests observe
  VideoState video() const;
  u8 video_mode() const { return mode_; }
  u16 display_start() const { return u16(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  u16 line_compare() const;
  std::span<const u8, 768> dac() const { return dac_; }
  std::span<const u8> frame_buffer() const;
  std::span<const u8> text_screen() const;
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  const StandardOutput& standard_output() const { return stdout_; }
  // The output, taken out of the PC at the end of a run.
  StandardOutput take_standard_output() { return std::move(stdout_); }
  int keystrokes_waiting() const { return static_cast<int>(key_buffer_.size()); }
  u32 frames_presented() const { return frames_; }
  u8 bios_shift_flags() const { return shift_flags_; }
  u32 end_of_interrupt_count() const { return eoi_count_; }

  // The BIOS shift-state bits (the byte at 0040:0017).
  enum ShiftFlag : u8 {
    kRightShift = 0x01,
    kLeftShift = 0x02,
    kCtrl = 0x04,
    kAlt = 0x08,
    kScrollLock = 0x10,
    kNumLock = 0x20,
    kCapsLock = 0x40,
  };

 private:
  void bios_keyboard_handler();
  void bios_take_keyboard_byte(u8 byte);
  void console_put(u8 byte);
  void console_line_feed();
  void raise_keyboard_interrupt(u8 byte);

  Memory memory_;
  RetraceListener* listener_ = nullptr;
  std::vector<std::pair<u32, Routine>> routines_;
  bool interrupts_enabled_ = true;
  std::deque<u8> pending_keyboard_bytes_;  // sent while interrupts were disabled

  // VGA
  u8 mode_ = machine::kTextMode;
  std::array<u8, 768> dac_{};
  u8 dac_write_index_ = 0;
  int dac_write_phase_ = 0;
  std::array<u8, 3> dac_pending_{};
  u8 crtc_index_ = 0;
  std::array<u8, 0x19> crtc_{};
  bool in_retrace_ = false;
  u32 frames_ = 0;

  // Keyboard controller and interrupt controller
  KeyboardTap keyboard_tap_;
  u8 port60_ = 0;
  u8 port61_ = 0;
  u32 eoi_count_ = 0;

  // BIOS keyboard state
  std::deque<u16> key_buffer_;
  u8 shift_flags_ = 0;
  bool e0_prefix_ = false;
  int pause_bytes_to_skip_ = 0;

  // DOS console
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  StandardOutput stdout_;
};

// The name DOS shows for a program started as `path`: the part after the last '/' (and '\' on
// Windows), without its last dot and what follows, a-z in upper case, at most 8 bytes.
std::string dos_program_name(std::string_view path);

}  // namespace sp
