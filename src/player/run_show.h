// The DOS program from entry to exit, over the routines of the scroller, the palette cycles, the
// transitions and the key filter: the effect selectors and the main loop.
#pragma once

#include "player/player.h"

namespace sp {

// The whole life of the player, from entry to exit: ends with Pc::dos_exit (ProgramExit).
[[noreturn]] void run_show(Player& p);

// What run_show does between the lead-in and the main loop: mode 13h, the key filter,
// cycle_palette loaded from the picture palette, the opening effect, and glyph_progress preset so
// that the first pass stages the script's first glyph.
void prepare_main_loop(Player& p);
// One pass of the main loop, one displayed frame: the scroller step, then the cycle step.
void main_loop_pass(Player& p);

// The effect selectors: each runs the effect of its code in the table of effects
// (show/effects.def), and does nothing for a code the table does not list.
void run_lead_in(Player& p);
void run_opening(Player& p);
void run_closing(Player& p);

}  // namespace sp
