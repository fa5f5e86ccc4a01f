// The player's state and the operations its routines share: the emulated PC, the show image it
// loaded, the picture operations, the BIOS keyboard and the DOS calls. The routines (scroller,
// palette, transitions, key filter) build on this; run_show (player/run_show.h) sits above them.
#pragma once

#include <memory>
#include <string>

#include "pc/pc.h"
#include "show/show_image.h"

namespace sp {

struct DrawPlan;

// What every routine of the player works on: the machine and the show in its memory.
struct Player {
  explicit Player(Pc& machine);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();
  Pc& pc;
  ShowImage show;
  // The one switch between the fast and the exact path. On (the show passed validation), the
  // show's tables stay as loaded and every offset stays inside its region, so the scroller draws
  // from its precomputed path and skips the work check of a show played anyway. Off, every
  // routine follows the DOS program's 16-bit arithmetic byte by byte. Memory moves need no
  // switch: Memory::copy_ascending takes a block move wherever that gives the same bytes.
  bool fast_paths = false;
  // Validation follows the script's first pass only: a show that adds a cycle or changes the
  // speed on every pass can later reach a 21st cycle, a removal with none active or a speed
  // outside 0 to the used size, whose writes may land on the scroller's tables. From then on
  // every routine takes the exact path.
  void leave_fast_paths() { fast_paths = false; }
  // Notes the first limit that the show breaks as it plays: the script code `code` at
  // `script_byte` did `what`, at this frame and pass of the script; and leaves the fast paths. A
  // run that the DOS program could not go on with later says how it came to that.
  void break_limit(const char* code, u16 script_byte, const std::string& what);
  std::string broken_limit;             // "" while none is broken
  u32 script_passes = 0;                // the script's RESTARTs read so far
  std::unique_ptr<DrawPlan> draw_plan;  // the scroller's precomputed path, made on first use
  // Bytes moved or stored in the current frame without the fast paths (see count_frame_work).
  std::uint64_t frame_work = 0;
};

// A show played anyway may ask for far more work in one frame than any valid one (which draws at
// most 32,000 pixels): its fields can be overwritten by its own moves in the middle of a frame.
// Past this many bytes moved or stored in one frame the DOS program would take seconds for every
// frame, and the run stops.
inline constexpr std::uint64_t kMaxFrameWork = std::uint64_t{1} << 20;

// Stops the run where the DOS program would hang or take seconds for every frame: throws
// ShowHalted with `what`, and how the show came to it when it broke a limit before.
[[noreturn]] void halt(const Player& p, const std::string& what);

[[noreturn]] void stop_frame_work(const Player& p, std::uint64_t bytes, const std::string& what);

// Counts the `bytes` that a routine is about to move or store in this frame, before it does;
// throws ShowHalted (pc/pc.h), naming the work by `describe()`, when the frame's work goes past
// kMaxFrameWork. Work on the fast paths (a validated show) is not counted.
template <typename Describe>
void count_frame_work(Player& p, std::uint64_t bytes, Describe&& describe) {
  if (p.fast_paths) return;
  p.frame_work += bytes;
  if (p.frame_work > kMaxFrameWork) stop_frame_work(p, bytes, describe());
}

// Picture operations shared by the effects.
void set_picture_palette(Player& p);
void copy_picture(Player& p);
void copy_picture_after_retrace(Player& p);

// BIOS keyboard (interrupt 16h) and DOS (interrupt 21h).
bool key_available(Player& p);
u16 read_key(Player& p);
void print_dollar_text(Player& p, u16 data_offset);
[[noreturn]] void exit_program(Player& p, u8 code);

}  // namespace sp
