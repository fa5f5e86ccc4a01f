// The scroll script reader: when the script is read, and the control codes up to the next glyph.
#pragma once

#include "player/player.h"
#include "show/script_code.h"

namespace sp {

// The script is read in this frame: at speed 0 always, otherwise once glyph_progress has reached
// (the low byte of glyph_width) - 1, as unsigned 8-bit values.
bool glyph_due(const Player& p);

// Executes every control code up to the next glyph code and returns that code. Throws ShowHalted
// where the DOS program would read for ever (no glyph code within 65,536 reads).
u8 next_glyph_code(Player& p);

}  // namespace sp
