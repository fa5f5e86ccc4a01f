// The screen as a VGA monitor shows it, for every host and every image export: mode 13h as 400
// scan lines of 320 pixels (two per pixel row, with the two windows of the split screen), mode
// 03h as 720 × 400 (80 × 25 cells of 9 × 16 pixels).
#pragma once

#include <array>
#include <vector>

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

struct ComposedScreen {
  int width = 0;
  int height = 0;
  std::vector<u32> pixels;  // 0xAARRGGBB, row by row
};

// 0xAARRGGBB pixels as red, green, blue bytes (3 per pixel) into `rgb`, which is resized.
void argb_to_rgb(std::span<const u32> pixels, std::vector<u8>& rgb);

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

void compose_screen(const VideoState& video, ComposedScreen& out,
                    const ComposeOptions& options = {});

// Text mode as compose_screen shows it, each pixel the number of its attribute colour (0-15,
// the DAC register kAttributeRegisters names): for a host that turns numbers into colours
// itself.
void compose_text_slots(const VideoState& video, std::vector<u8>& out,
                        const ComposeOptions& options = {});

}  // namespace sp
