// showtool's PNG codec: the authoring library's pictures read and written through libpng.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "pc/types.h"

namespace sp::showtool {

using authoring::IndexedImage;
using authoring::PngError;
using authoring::PngPicture;

// Reads a palette PNG of any bit depth (1, 2, 4 or 8), interlaced or not, to one byte per
// pixel. Anything else (another colour type, a damaged file) throws PngError naming `name`.
IndexedImage read_indexed_png(std::span<const u8> bytes, const std::string& name);

// A PNG of any colour type: a palette PNG as its indices and palette (as read_indexed_png), any
// other (greyscale, RGB, with or without alpha, 8 or 16 bits) as 8-bit RGB colours, alpha
// ignored. Throws PngError naming `name` for a file that is not a PNG or is damaged.
PngPicture read_png_picture(std::span<const u8> bytes, const std::string& name);

// An 8-bit palette PNG with every entry of `image.palette`.
std::vector<u8> write_indexed_png(const IndexedImage& image);

// The codec of the functions above (and of the RGB encoder of the hosts, encode_png), for the
// authoring library.
const authoring::PngCodec& libpng_codec();

}  // namespace sp::showtool
