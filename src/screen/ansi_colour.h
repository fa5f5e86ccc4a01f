// Colour in a terminal: the escape sequence that sets the foreground or the background, at the
// colour depth the terminal takes.
#pragma once

#include <string>

#include "pc/types.h"

namespace sp {

// kNone: no colour at all (NO_COLOR); k16: the 16 standard colours; k256: the 6 × 6 × 6 cube and
// grey ramp of 256-colour terminals; kTrueColour: 24-bit colour.
enum class ColourDepth { kNone, k16, k256, kTrueColour };

// Appends the escape sequence that sets the foreground (or background) to the colour nearest
// 0x..RRGGBB at that depth: ESC [ 38;2;R;G;B m in 24-bit colour; nothing at kNone.
void append_ansi_colour(std::string& out, bool background, u32 rgb,
                        ColourDepth depth = ColourDepth::kTrueColour);

}  // namespace sp
