// Split-screen slides: display start 7FFFh blanks the upper window, and moving the line compare
// slides the whole FrameBuffer up into view or down out of it. No pixel moves.
#pragma once

#include "player/player.h"

namespace sp {

inline constexpr u16 kBlankDisplayStart = 0x7FFF;

void opening_slide_up(Player& p);    // opening code 4
void closing_slide_down(Player& p);  // closing code 4

}  // namespace sp
