// Y'CbCr planes of the canvas for the raw and encoded videos: BT.601 in studio range, each colour
// converted once and looked up, rows that equal the row above copied, and only the rows the canvas
// made again converted.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "screen/scale.h"

namespace sp {

struct YCbCr {
  u8 y = 0;
  u8 cb = 0;
  u8 cr = 0;
  friend bool operator==(const YCbCr&, const YCbCr&) = default;
};

// BT.601 studio range of 0xAARRGGBB `argb` (alpha ignored), in integers.
constexpr YCbCr ycbcr_of(u32 argb) {
  const int r = static_cast<int>(argb >> 16 & 0xFF);
  const int g = static_cast<int>(argb >> 8 & 0xFF);
  const int b = static_cast<int>(argb & 0xFF);
  return {static_cast<u8>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)),
          static_cast<u8>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)),
          static_cast<u8>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8))};
}

// The conversion by a table of the colours met: a frame's few colours (its 256 DAC colours, and
// the blends of the smooth step between them) are each converted once and then looked up. The
// table is keyed by the colour itself, so a colour that displaces another only costs a conversion.
class YCbCrTable {
 public:
  YCbCrTable();
  YCbCr operator()(u32 argb) {
    const std::size_t slot = (argb * 0x9E3779B1u) >> (32 - kBits);
    if (keys_[slot] != argb) {
      keys_[slot] = argb;
      values_[slot] = ycbcr_of(argb);
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 10;
  std::array<u32, std::size_t{1} << kBits> keys_;
  std::array<YCbCr, std::size_t{1} << kBits> values_;
};

// A canvas as planes kept between frames: Y' (width × height), then Cb and Cr, full size (4:4:4)
// or halved in both directions (4:2:0, each chroma sample the rounded mean of the 2 × 2 it covers,
// centred between them; an odd last column or row counts its pixels twice).
class YCbCrPlanes {
 public:
  enum class Chroma { k444, k420 };
  YCbCrPlanes(Size size, Chroma chroma);

  // Converts the rows of `pixels` (0xAARRGGBB, the canvas's size) marked in `rows`; the others
  // keep the last frame's values.
  void convert(std::span<const u32> pixels, std::span<const u8> rows);
  // The three planes, one after another.
  std::span<const u8> bytes() const { return bytes_; }

 private:
  void convert_row(const u32* pixels, std::size_t y);
  void subsample_rows(std::size_t pair);

  Size size_;
  Chroma chroma_;
  YCbCrTable table_;
  std::vector<u8> bytes_;
  std::vector<u8> cb_, cr_;  // 4:2:0: the full chroma rows that are averaged
};

}  // namespace sp
