// PNG files of canvases, through libpng's simplified interface (no setjmp).
#pragma once

#include <span>
#include <vector>

#include "screen/scale.h"

namespace sp {

// An 8-bit RGB PNG of a canvas of 0xAARRGGBB pixels. Throws std::runtime_error.
std::vector<u8> encode_png(Size size, std::span<const u32> pixels);

// The pixels of a PNG as 0xFFRRGGBB (for checks and tests). Throws std::runtime_error.
std::vector<u32> decode_png(std::span<const u8> bytes, Size& size);

}  // namespace sp
