/*
 * Turns a VideoState into 400 scan-line pointers, the source row behind each and a table of 256
 * colours. take() drives it: graphics lines point into the caller's memory or at a shared line of
 * zeros, while text lines point into a pixel buffer that draw_text() brings up to date first. That
 * buffer holds attribute colour numbers rather than colours, so a DAC change alone needs no
 * redraw.
 */
#include "screen/scan_out.h"

#include <algorithm>

#include "screen/cp437_font.h"

namespace sp {
namespace {

// The row of colour 0 that the blank upper window shows.
constexpr std::array<u8, kMode13Width> kBlankLine{};

}  // namespace

u32 dac_colour(std::span<const u8, 768> dac, u8 reg) {
  return 0xFF000000u | u32{dac_to_8bit(dac[reg * 3])} << 16 |
         u32{dac_to_8bit(dac[reg * 3 + 1])} << 8 | dac_to_8bit(dac[reg * 3 + 2]);
}

const TextFont& font_of(const ComposeOptions& options) {
  return options.font != nullptr ? *options.font : cp437_font();
}

int ScanOut::frame_buffer_row(const VideoState& video, int y) {
  if (y >= video.line_compare) return (y - video.line_compare) / 2;  // 10 bits: 400 and above, none
  return video.display_start == 0 ? y / 2 : kBlankRow;
}

void ScanOut::take(const VideoState& video, const ComposeOptions& options) {
  text_ = video.mode != machine::kGraphicsMode;
  if (!text_) {
    for (int i = 0; i < 256; ++i) colours_[i] = dac_colour(video.dac, static_cast<u8>(i));
    for (int y = 0; y < kScanLines; ++y) {
      const int row = frame_buffer_row(video, y);
      rows_[y] = row;
      // kBlankRow is one past the last screen row, so it must not be used to index vram.
      lines_[y] = row == kBlankRow ? kBlankLine.data()
                                   : &video.vram[static_cast<std::size_t>(row) * kMode13Width];
    }
    return;
  }
  // Clears what a mode 13h frame left in entries 16 to 255.
  colours_.fill(0xFF000000u);
  for (int i = 0; i < 16; ++i) colours_[i] = dac_colour(video.dac, kAttributeRegisters[i]);
  draw_text(video.vram, options);
  for (int y = 0; y < kScanLines; ++y) {
    rows_[y] = y / kCellHeight;
    lines_[y] = &text_pixels_[static_cast<std::size_t>(y) * kTextWidth];
  }
}

// The cells into 720 × 400 attribute colour numbers, unless they are drawn already.
void ScanOut::draw_text(std::span<const u8> cells, const ComposeOptions& options) {
  const TextFont& font = font_of(options);
  // With blinking off the phase is ignored, so its flips cause no redraw.
  const bool visible = !options.blink || options.blink_visible;
  // The font is compared by address, not by its rows.
  if (!text_pixels_.empty() && &font == drawn_font_ && options.blink == drawn_blink_ &&
      visible == drawn_blink_visible_ &&
      std::equal(cells.begin(), cells.end(), drawn_cells_.begin(), drawn_cells_.end())) {
    return;
  }
  drawn_cells_.assign(cells.begin(), cells.end());
  drawn_font_ = &font;
  drawn_blink_ = options.blink;
  drawn_blink_visible_ = visible;
  text_pixels_.resize(static_cast<std::size_t>(kTextWidth) * kScanLines);
  for (int cell = 0; cell < machine::kTextColumns * machine::kTextRows; ++cell) {
    const u8 character = cells[cell * 2];
    const TextCellColours colours = text_cell_colours(cells[cell * 2 + 1], options);
    const u8 fg = colours.foreground;
    const u8 bg = colours.background;
    const bool line_drawing = character >= 0xC0 && character <= 0xDF;
    // Cell 81 is column 1 of text row 1, so it starts at x 9, y 16.
    const int x0 = (cell % machine::kTextColumns) * kCellWidth;
    const int y0 = (cell / machine::kTextColumns) * kCellHeight;
    for (int r = 0; r < kCellHeight; ++r) {
      const u8 bits = font.rows[character * 16 + r];
      u8* line = &text_pixels_[static_cast<std::size_t>(y0 + r) * kTextWidth + x0];
      for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? fg : bg;
      line[8] = line_drawing && (bits & 1) ? fg : bg;
    }
  }
}

}  // namespace sp
