// showtool sheet: a show on one picture, to look at rather than read: the picture with the
// scroller's path over it, the font sheet with each glyph cell boxed and labelled, the palette
// as 16 × 16 swatches with the cycle ranges and the glyphs' colours marked, and a row of frames
// from the opening, the scroller, the closing and the final text screen.
#pragma once

#include <vector>

#include "pc/types.h"
#include "show/show_file.h"

namespace sp::showtool {

// The frames of the row: the show plays headless, Esc goes in at kSheetEscFrame.
inline constexpr u32 kSheetOpeningFrame = 100;
inline constexpr u32 kSheetScrollerFrame = 350;
inline constexpr u32 kSheetEscFrame = 400;
inline constexpr u32 kSheetClosingFrame = 430;

// The sheet as an RGB PNG.
std::vector<u8> contact_sheet_png(const ShowFile& file);

}  // namespace sp::showtool
