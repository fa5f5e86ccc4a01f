// The player: the DOS program's routines over the emulated PC and the show image it loaded.
#pragma once

#include <memory>
#include <stdexcept>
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
  // The show passed validation: its tables stay as loaded and every offset stays inside its
  // region, so routines may take straight memory moves and precomputed offsets.
  bool validated = false;
  // Validation follows the script's first pass only: a show that adds a cycle or changes the
  // speed on every pass can later reach a 21st cycle, a removal with none active or a speed
  // outside 0 to the used size, whose writes may land on the scroller's tables. From then on
  // every routine takes the exact path.
  void leave_fast_paths() { validated = false; }
  std::unique_ptr<DrawPlan> draw_plan;  // the scroller's precomputed path, made on first use
  // Bytes moved or stored in the current frame by a show that is not validated (see
  // count_frame_work).
  std::uint64_t frame_work = 0;
};

// A show played anyway may ask for far more work in one frame than any valid one (which draws at
// most 32,000 pixels): its fields can be overwritten by its own moves in the middle of a frame.
// Past this many bytes moved or stored in one frame the DOS program would take seconds for every
// frame, and the run stops.
inline constexpr std::uint64_t kMaxFrameWork = std::uint64_t{1} << 20;

[[noreturn]] void stop_frame_work(std::uint64_t bytes, const std::string& what);

// Counts the `bytes` that a routine is about to move or store in this frame, before it does;
// throws ShowHalted, naming the work by `describe()`, when the frame's work goes past
// kMaxFrameWork. Validated shows are not counted.
template <typename Describe>
void count_frame_work(Player& p, std::uint64_t bytes, Describe&& describe) {
  if (p.validated) return;
  p.frame_work += bytes;
  if (p.frame_work > kMaxFrameWork) stop_frame_work(bytes, describe());
}

// Thrown where the DOS program would hang on a malformed show that was played anyway.
class ShowHalted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The effect codes of the three selectors; a code they do not list does nothing.
enum class LeadInEffect : u8 { none = 1, fade_to_black = 2 };
enum class OpeningEffect : u8 { instant = 1, fade_in = 2, tiles_in = 3, slide_up = 4 };
enum class ClosingEffect : u8 { none = 1, fade_out = 2, tiles_out = 3, slide_down = 4 };

// The whole life of the player, from entry to exit: ends with Pc::dos_exit (ProgramExit).
[[noreturn]] void run_show(Player& p);

void run_lead_in(Player& p);
void run_opening(Player& p);
void run_closing(Player& p);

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
