// PNG for the studio, with no compression library: the page inflates a PNG's image data with the
// browser's DecompressionStream and hands it over before a build (the codec finds it by the
// PNG's bytes); the codec parses the chunks, undoes the filters, interlaced or not, and converts
// as showtool's reader does (16 bits to 8, grey and low bit depths expanded, alpha ignored). It
// writes PNGs whose image data is deflate's stored blocks, which the page recompresses.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "authoring/png_codec.h"

namespace sp::studio {

class WebPngCodec final : public authoring::PngCodec {
 public:
  // The zlib stream of `png`'s IDAT chunks, inflated: what read() takes as its image data.
  void add_inflated(std::span<const u8> png, std::vector<u8> inflated);
  void forget_inflated() { inflated_.clear(); }

  authoring::PngPicture read(std::span<const u8> bytes, const std::string& name) const override;
  std::vector<u8> write_indexed(const authoring::IndexedImage& image) const override;
  std::vector<u8> write_rgb(int width, int height, std::span<const u32> pixels) const override;

 private:
  std::map<std::vector<u8>, std::vector<u8>> inflated_;
};

// PNG's chunk layout and filtering, apart from compression, for the codec and its tests.
namespace png_format {

struct Header {
  u32 width = 0;
  u32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  bool interlaced = false;
};

// The header, the palette (PLTE) and the concatenated IDAT data of a PNG; throws
// authoring::PngError naming `name` for a file that is not one.
struct Chunks {
  Header header;
  std::vector<std::array<u8, 3>> palette;
  std::vector<u8> data;
};
Chunks parse_chunks(std::span<const u8> bytes, const std::string& name);

// Decodes inflated image data: as indices for a palette PNG (`indexed` true), else as 8-bit RGB
// (three bytes a pixel); throws PngError for data of the wrong size or an unknown filter.
std::vector<u8> decode_pixels(const Header& header, std::span<const u8> inflated,
                              const std::string& name);

// A zlib stream of stored blocks holding `raw`.
std::vector<u8> stored_zlib(std::span<const u8> raw);

// A PNG of the given header, palette (for colour type 3) and filtered scanlines (each row with
// its filter byte 0).
std::vector<u8> assemble(const Header& header, const std::vector<std::array<u8, 3>>& palette,
                         std::span<const u8> scanlines);

}  // namespace png_format
}  // namespace sp::studio
