// The pictures of a project as the authoring library knows them, and the interface through which
// it reads and writes them as PNG files: the library holds no PNG code of its own, so that it
// runs wherever its caller brings a codec (libpng in showtool, the browser's own in a page).
#pragma once

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp::authoring {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<u8> pixels;                  // width × height colour indices, row by row
  std::vector<std::array<u8, 3>> palette;  // up to 256 entries of 8-bit red, green, blue
};

// A PNG as a project takes it: a palette PNG as its indices and palette, any other as 8-bit RGB
// colours (alpha ignored).
struct PngPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;
  IndexedImage image;                  // indexed: pixels and palette
  std::vector<std::array<u8, 3>> rgb;  // not indexed: width × height colours, row by row
};

// A file that is not a PNG the library takes; what() names the file and what is wrong.
class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PngCodec {
 public:
  virtual ~PngCodec() = default;
  // A PNG of any colour type and bit depth, interlaced or not; a picture wider or higher than
  // 4,096 pixels gives its size without its pixels. Throws PngError naming `name` for a file
  // that is not a PNG or is damaged.
  virtual PngPicture read(std::span<const u8> bytes, const std::string& name) const = 0;
  // An 8-bit palette PNG with every entry of `image.palette`.
  virtual std::vector<u8> write_indexed(const IndexedImage& image) const = 0;
  // An 8-bit RGB PNG of 0xAARRGGBB pixels (alpha ignored).
  virtual std::vector<u8> write_rgb(int width, int height, std::span<const u32> pixels) const = 0;
};

}  // namespace sp::authoring
