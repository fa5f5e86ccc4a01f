// The window's own notice over the picture (a live preview's failed build): a band across the
// bottom of the window, its text white on red in the code page 437 text font, wrapped at spaces
// to the window's width. It is drawn by the window and belongs to no frame: screenshots have none
// of it. Pure: no window system.
#pragma once

#include <string_view>
#include <vector>

#include "pc/types.h"
#include "screen/scale.h"

namespace sp {

// The band's colours, 0xAARRGGBB: the VGA's red and bright white.
inline constexpr u32 kNoticeBackground = 0xFFAA0000u;
inline constexpr u32 kNoticeText = 0xFFFFFFFFu;

// At most this many lines of text; a text that needs more ends in "...".
inline constexpr int kNoticeMaxLines = 4;

struct NoticeBand {
  Rect rect;                           // in the window; empty: no band
  std::vector<u32> pixels;             // rect.width × rect.height, row by row
  int glyph_scale = 1;                 // each glyph's pixel as glyph_scale × glyph_scale pixels
  std::vector<std::vector<u8>> lines;  // the text as drawn: code page 437, line by line
};

// The band that shows `text` (UTF-8) in a window of `window` pixels: glyphs twice their size
// from 1280 × 960 on, three times from 1920 × 1440. No band for an empty text or a window too
// small for one line.
NoticeBand paint_notice(std::string_view text, Size window);

}  // namespace sp
