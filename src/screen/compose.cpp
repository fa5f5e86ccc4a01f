#include "screen/compose.h"

#include "pc/machine.h"
#include "screen/cp437_font.h"

#include <algorithm>

namespace sp {
namespace {

void compose_graphics(const VideoState& video, ComposedScreen& out) {
  std::array<u32, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = dac_colour(video.dac, static_cast<u8>(i));
  const int split = video.line_compare;  // 10 bits; 400 and above: no split
  int previous_row = -2;
  for (int y = 0; y < kScanLines; ++y) {
    u32* line = &out.pixels[static_cast<std::size_t>(y) * kMode13Width];
    // The scan line that matches the line compare belongs to the lower window: with a split at
    // L, scan lines L, L + 1, ... show the FrameBuffer's rows 0, 0, 1, 1, ...
    int row = -1;
    if (y >= split) {
      row = (y - split) / 2;
    } else if (video.display_start == 0) {
      row = y / 2;
    }
    if (row == previous_row && y > 0) {  // the second scan line of a pixel row
      std::copy_n(line - kMode13Width, kMode13Width, line);
      continue;
    }
    previous_row = row;
    if (row < 0) {
      std::fill_n(line, kMode13Width, colours[0]);  // memory the FrameBuffer writes never reach
      continue;
    }
    const u8* pixels = &video.vram[static_cast<std::size_t>(row) * kMode13Width];
    for (int x = 0; x < kMode13Width; ++x) line[x] = colours[pixels[x]];
  }
}

// Text mode's cells into 720 × 400 pixels, each the value that `slots` holds for its attribute
// colour (a colour, or the colour's number).
template <typename Pixel>
void compose_text(const VideoState& video, Pixel* out, const TextFont& font,
                  const ComposeOptions& options, const std::array<Pixel, 16>& slots) {
  for (int cell = 0; cell < 80 * 25; ++cell) {
    const u8 character = video.vram[cell * 2];
    const u8 attribute = video.vram[cell * 2 + 1];
    const bool blinking = options.blink && (attribute & 0x80);
    const Pixel bg = slots[options.blink ? (attribute >> 4) & 0x07 : attribute >> 4];
    const Pixel fg = blinking && !options.blink_visible ? bg : slots[attribute & 0x0F];
    const bool line_drawing = character >= 0xC0 && character <= 0xDF;
    const int x0 = (cell % 80) * 9;
    const int y0 = (cell / 80) * 16;
    for (int r = 0; r < 16; ++r) {
      const u8 bits = font.rows[character * 16 + r];
      Pixel* line = &out[static_cast<std::size_t>(y0 + r) * kTextWidth + x0];
      for (int b = 0; b < 8; ++b) line[b] = (bits & (0x80 >> b)) ? fg : bg;
      line[8] = line_drawing && (bits & 1) ? fg : bg;
    }
  }
}

const TextFont& font_of(const ComposeOptions& options) {
  return options.font != nullptr ? *options.font : cp437_font();
}

}  // namespace

u32 dac_colour(std::span<const u8, 768> dac, u8 reg) {
  return 0xFF000000u | u32{dac_to_8bit(dac[reg * 3])} << 16 |
         u32{dac_to_8bit(dac[reg * 3 + 1])} << 8 | dac_to_8bit(dac[reg * 3 + 2]);
}

void argb_to_rgb(std::span<const u32> pixels, std::vector<u8>& rgb) {
  rgb.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<u8>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<u8>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<u8>(pixels[i]);
  }
}

void compose_screen(const VideoState& video, ComposedScreen& out, const ComposeOptions& options) {
  const bool text = video.mode != machine::kGraphicsMode;
  out.width = text ? kTextWidth : kMode13Width;
  out.height = kScanLines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  if (text) {
    std::array<u32, 16> colours;
    for (int i = 0; i < 16; ++i) colours[i] = dac_colour(video.dac, kAttributeRegisters[i]);
    compose_text(video, out.pixels.data(), font_of(options), options, colours);
  } else {
    compose_graphics(video, out);
  }
}

void compose_text_slots(const VideoState& video, std::vector<u8>& out,
                        const ComposeOptions& options) {
  out.resize(static_cast<std::size_t>(kTextWidth) * kScanLines);
  std::array<u8, 16> slots;
  for (int i = 0; i < 16; ++i) slots[i] = static_cast<u8>(i);
  compose_text(video, out.data(), font_of(options), options, slots);
}

}  // namespace sp
