// An animated GIF, written frame by frame through giflib: each frame a rectangle of colour
// indices over what the frames before it left (disposal "do not dispose"), with its delay, and
// its own colour table where it differs from the first frame's (the global table). A frame may
// name one index transparent: its pixels leave what was there. It loops forever. giflib writes the
// file; the pixels' code is gif_lzw's.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "screen/scale.h"

struct GifFileType;

namespace sp {

using GifColourTable = std::array<u32, 256>;  // 0xAARRGGBB

class GifWriter {
 public:
  GifWriter(std::ostream& out, Size canvas);
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // `indices` are rect.width × rect.height, row by row, into `table`, whose size is a power of
  // two from 2 to 256 (the indices' bit depth follows it); `delay` in hundredths of a second
  // (at most 65,535). The first frame covers the whole canvas and its table becomes the global
  // one. Throws std::runtime_error.
  void frame(const Rect& rect, std::span<const u8> indices, std::span<const u32> table,
             std::optional<u8> transparent, u16 delay) {
    frame(rect, indices, indices, table, transparent, delay);
  }
  // As above, each pixel `indices[i]` or `others[i]`, whichever codes shorter (gif_lzw.h).
  void frame(const Rect& rect, std::span<const u8> indices, std::span<const u8> others,
             std::span<const u32> table, std::optional<u8> transparent, u16 delay);
  void frame(const Rect& rect, std::span<const u8> indices, const GifColourTable& table,
             u16 delay) {
    frame(rect, indices, table, std::nullopt, delay);
  }
  // The global table, empty before the first frame.
  std::span<const u32> global_table() const { return global_; }
  // Writes the trailer. Throws std::runtime_error.
  void close();

 private:
  struct Closer {
    void operator()(GifFileType* gif) const;
  };
  void check(int result, const char* what) const;

  std::ostream& out_;
  Size canvas_;
  std::unique_ptr<GifFileType, Closer> gif_;
  std::vector<u32> global_;
  bool started_ = false;
};

}  // namespace sp
