/*
 * Turns 0xAARRGGBB frames into Y'CbCr planes that persist from one frame to the next, so rows the
 * caller leaves unmarked cost nothing. Marked rows go top to bottom through the colour table. For
 * 4:2:0 their full-size chroma lands in side buffers, and a second pass averages each touched row
 * pair into the output.
 */
#include "host/record/ycbcr.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sp {

YCbCrTable::YCbCrTable() {
  // Key 0 is also a real colour, so its value must be right from the start: a first lookup of 0
  // counts as a hit and returns 16, 128, 128.
  keys_.fill(0);
  values_.fill(ycbcr_of(0));
}

YCbCrPlanes::YCbCrPlanes(Size size, Chroma chroma) : size_(size), chroma_(chroma) {
  if (size.width <= 0 || size.height <= 0) {
    throw std::invalid_argument("YCbCrPlanes: the canvas has no valid size");
  }
  const auto w = static_cast<std::size_t>(size.width);
  const auto h = static_cast<std::size_t>(size.height);
  if (chroma == Chroma::k444) {
    bytes_.assign(w * h * 3, 0);
  } else {
    // Halved sizes round up: a 5 × 3 canvas has 15 luma bytes and two chroma planes of 3 × 2, 27
    // bytes in all.
    bytes_.assign(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2), 0);
    cb_.assign(w * h, 0);
    cr_.assign(w * h, 0);
  }
}

void YCbCrPlanes::convert(std::span<const u32> pixels, std::span<const u8> rows) {
  const auto w = static_cast<std::size_t>(size_.width);
  const auto h = static_cast<std::size_t>(size_.height);
  if (pixels.size() != w * h || rows.size() != h) {
    throw std::invalid_argument("YCbCrPlanes: the frame is not the canvas's size");
  }
  for (std::size_t y = 0; y < h; ++y) {
    if (rows[y] != 0) convert_row(&pixels[y * w], y);
  }
  if (chroma_ == Chroma::k420) {
    for (std::size_t pair = 0; pair < (h + 1) / 2; ++pair) {
      const std::size_t below = std::min(2 * pair + 1, h - 1);
      // One marked row is enough, since the other's full-size chroma is still held from an earlier
      // frame.
      if (rows[2 * pair] != 0 || rows[below] != 0) subsample_rows(pair);
    }
  }
}

// A row that equals the row above (which holds this frame's values by now) is copied; within a
// row, a pixel that repeats its left neighbour takes its values.
void YCbCrPlanes::convert_row(const u32* pixels, std::size_t y) {
  const auto w = static_cast<std::size_t>(size_.width);
  const std::size_t plane = w * static_cast<std::size_t>(size_.height);
  u8* luma = &bytes_[y * w];
  u8* cb = chroma_ == Chroma::k444 ? &bytes_[plane + y * w] : &cb_[y * w];
  u8* cr = chroma_ == Chroma::k444 ? &bytes_[2 * plane + y * w] : &cr_[y * w];
  if (y > 0 && std::memcmp(pixels, pixels - w, w * sizeof(u32)) == 0) {
    std::memcpy(luma, luma - w, w);
    std::memcpy(cb, cb - w, w);
    std::memcpy(cr, cr - w, w);
    return;
  }
  // The complement can't equal the first pixel, so value is set before its first use.
  u32 last = ~pixels[0];
  YCbCr value;
  for (std::size_t x = 0; x < w; ++x) {
    if (pixels[x] != last) {
      last = pixels[x];
      value = table_(last);
    }
    luma[x] = value.y;
    cb[x] = value.cb;
    cr[x] = value.cr;
  }
}

void YCbCrPlanes::subsample_rows(std::size_t pair) {
  const auto w = static_cast<std::size_t>(size_.width);
  const auto h = static_cast<std::size_t>(size_.height);
  const std::size_t cw = (w + 1) / 2;
  const std::size_t ch = (h + 1) / 2;
  const std::size_t top = 2 * pair * w;
  const std::size_t bottom = std::min(2 * pair + 1, h - 1) * w;
  u8* out_cb = &bytes_[w * h + pair * cw];
  u8* out_cr = &bytes_[w * h + cw * ch + pair * cw];
  for (std::size_t x = 0; x < cw; ++x) {
    const std::size_t left = 2 * x;
    // With w = 5, the last sample has left and right both at column 4.
    const std::size_t right = std::min(2 * x + 1, w - 1);
    out_cb[x] = static_cast<u8>(
        (cb_[top + left] + cb_[top + right] + cb_[bottom + left] + cb_[bottom + right] + 2) >> 2);
    out_cr[x] = static_cast<u8>(
        (cr_[top + left] + cr_[top + right] + cr_[bottom + left] + cr_[bottom + right] + 2) >> 2);
  }
}

}  // namespace sp
