// The scan-out: what the VGA sends to the monitor in a frame, before any colour is mixed, as every
// host and export reads it. 400 scan lines, each a row of colour numbers (320 in mode 13h, 720 in
// text mode), and a table of what colour each number shows. The rules of the display are applied
// here and nowhere else: in mode 13h which FrameBuffer row each scan line shows (the split at the
// line compare, the upper window blank for a display start other than 0); in text mode the cells
// drawn in the font, 9 × 16 pixels each, with the attribute's foreground and background under the
// blink setting.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace sp {

// A DAC value (6 bits) on a modern screen: v × 255 / 63, rounded.
constexpr u8 dac_to_8bit(u8 v) {
  return static_cast<u8>(((v & 0x3F) * 255 + 31) / 63);
}

// 0xAARRGGBB of DAC register `reg`.
u32 dac_colour(std::span<const u8, 768> dac, u8 reg);

// The DAC registers that the 16 attribute colours select (the attribute controller's palette
// as the mode set leaves it).
inline constexpr std::array<u8, 16> kAttributeRegisters = {0,  1,  2,  3,  4,  5,  20, 7,
                                                           56, 57, 58, 59, 60, 61, 62, 63};

// A text-mode font: 16 rows of 8 pixels per character, bit 7 leftmost. The 9th column of a
// cell repeats the 8th for the line-drawing characters C0h-DFh and is background otherwise.
struct TextFont {
  std::array<u8, 256 * 16> rows{};
};

// The VGA blinks attribute bit 7 characters 16 frames on, 16 frames off.
inline constexpr u32 kBlinkFrames = 16;

struct ComposeOptions {
  const TextFont* font = nullptr;  // nullptr: the code page 437 font
  // Off: attribute bit 7 selects the eight bright backgrounds, as a VGA with blinking switched
  // off shows them. On: bit 7 blinks the character and the background has eight colours, as the
  // VGA shows text after its mode set.
  bool blink = false;
  bool blink_visible = true;  // the phase: characters with bit 7 are shown
};

// The blink phase of a frame: true while blinking characters are shown.
constexpr bool blink_visible_at(u32 frame) {
  return (frame / kBlinkFrames) % 2 == 0;
}

inline constexpr int kScanLines = 400;
inline constexpr int kMode13Width = 320;
inline constexpr int kTextWidth = 720;
inline constexpr int kCellWidth = kTextWidth / machine::kTextColumns;
inline constexpr int kCellHeight = kScanLines / machine::kTextRows;

// The font of the options: theirs, or the code page 437 font.
const TextFont& font_of(const ComposeOptions& options);

// The attribute colours (0-15) a text cell shows with `attribute`: the foreground is the
// background while a blinking character is hidden.
struct TextCellColours {
  u8 foreground = 0;
  u8 background = 0;
};
constexpr TextCellColours text_cell_colours(u8 attribute, const ComposeOptions& options) {
  const bool blinking = options.blink && (attribute & 0x80);
  const u8 background = static_cast<u8>(options.blink ? (attribute >> 4) & 0x07 : attribute >> 4);
  const u8 foreground =
      blinking && !options.blink_visible ? background : static_cast<u8>(attribute & 0x0F);
  return {foreground, background};
}

class ScanOut {
 public:
  // The source row of the scan lines that show colour 0 in mode 13h: those of the upper window
  // when the display start points at memory the FrameBuffer's writes never reach.
  static constexpr int kBlankRow = machine::kScreenHeight;

  // The FrameBuffer row that scan line `y` shows, or kBlankRow. The scan line that matches the
  // line compare belongs to the lower window: with a split at L, scan lines L, L + 1, ... show
  // rows 0, 0, 1, 1, ...
  static int frame_buffer_row(const VideoState& video, int y);

  // Reads a frame. In mode 13h the lines point into `video`'s memory, which must outlive their
  // use; text is drawn again only when its cells, the font or the blink phase changed.
  void take(const VideoState& video, const ComposeOptions& options = {});

  bool text() const { return text_; }
  int width() const { return text_ ? kTextWidth : kMode13Width; }
  // Scan line `y`'s colour numbers, width() of them.
  const u8* line(int y) const { return lines_[static_cast<std::size_t>(y)]; }
  // The row that scan line `y` shows: mode 13h, the FrameBuffer row or kBlankRow; text mode, the
  // text row.
  int source_row(int y) const { return rows_[static_cast<std::size_t>(y)]; }
  // 0xAARRGGBB of each colour number (text mode: of the 16 attribute colours; the rest black).
  const std::array<u32, 256>& colours() const { return colours_; }
  // The DAC register that colour number `number` shows.
  u8 dac_register(u8 number) const { return text_ ? kAttributeRegisters[number & 0x0F] : number; }

 private:
  void draw_text(std::span<const u8> cells, const ComposeOptions& options);

  bool text_ = false;
  std::array<const u8*, kScanLines> lines_{};
  std::array<int, kScanLines> rows_{};
  std::array<u32, 256> colours_{};
  // Text mode's pixels, and what they were drawn from.
  std::vector<u8> text_pixels_;
  std::vector<u8> drawn_cells_;
  const TextFont* drawn_font_ = nullptr;
  bool drawn_blink_ = false;
  bool drawn_blink_visible_ = true;
};

}  // namespace sp
