// Palette fades: one unit of colour per step over all 768 components of work_palette, one
// frame per step.
#pragma once

#include "player/player.h"

namespace sp {

void lead_in_fade(Player& p);      // lead-in code 2: the starting screen to black
void opening_fade_in(Player& p);   // opening code 2: the picture up from black
void closing_fade_out(Player& p);  // closing code 2: the live screen to black, always 64 steps

}  // namespace sp
