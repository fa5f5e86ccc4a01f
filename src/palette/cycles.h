// Palette cycles: ranges of colours rotating inside the live palette, cycle_palette, sent to the
// DAC range by range every frame, driven by the script's four palette codes.
#pragma once

#include "player/player.h"

namespace sp {

// The script's palette codes, carried out the moment the script reader meets them.
void cycle_add(Player& p, u8 first_colour, u8 end_colour, u8 delay);
void cycle_restore(Player& p);
void cycle_drop(Player& p);
void palette_copy(Player& p, u8 source_first, u8 source_end, u8 dest_first);

// Every active range from cycle_palette to the DAC, index 0 first; last thing of a scroller step.
void upload_cycle_ranges(Player& p);

// Rotates every active range that is due by one colour, in cycle_palette only: the result
// reaches the DAC with the next frame's upload.
void cycle_step(Player& p);

}  // namespace sp
