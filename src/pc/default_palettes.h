// The palettes that the VGA BIOS loads on a mode set.
#pragma once

#include <array>

#include "pc/types.h"

namespace sp {

using DacTable = std::array<u8, 768>;

// Mode 13h: the 16 EGA colours, 16 greys, nine hue circles of 24 colours, 8 blacks.
const DacTable& default_palette_256();

// Mode 03h: registers 0-63 hold the 64 colours of the EGA's rgbRGB bits; 64-255 are 0.
const DacTable& default_palette_text();

}  // namespace sp
