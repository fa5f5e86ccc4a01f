// Indexed PNG files for the picture and the font sheet, and true-colour PNG previews.
#pragma once

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp::showtool {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<u8> pixels;                  // width × height colour indices, row by row
  std::vector<std::array<u8, 3>> palette;  // up to 256 entries of 8-bit red, green, blue
};

// A file that is not a PNG this tool takes; what() names the file and what is wrong.
class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a palette PNG of any bit depth (1, 2, 4 or 8), interlaced or not, to one byte per
// pixel. Anything else (another colour type, a damaged file) throws PngError naming `name`.
IndexedImage read_indexed_png(std::span<const u8> bytes, const std::string& name);

// A PNG of any colour type: a palette PNG as its indices and palette (as read_indexed_png), any
// other (greyscale, RGB, with or without alpha, 8 or 16 bits) as 8-bit RGB colours, alpha
// ignored. Throws PngError naming `name` for a file that is not a PNG or is damaged.
struct PngPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;
  IndexedImage image;                  // indexed: pixels and palette
  std::vector<std::array<u8, 3>> rgb;  // not indexed: width × height colours, row by row
};
PngPicture read_png_picture(std::span<const u8> bytes, const std::string& name);

// An 8-bit palette PNG with every entry of `image.palette`.
std::vector<u8> write_indexed_png(const IndexedImage& image);

// An 8-bit RGB PNG of 0xAARRGGBB pixels (alpha ignored).
std::vector<u8> write_rgb_png(int width, int height, std::span<const u32> pixels);

}  // namespace sp::showtool
