// The composed screen: mode 13h as 400 scan lines with the two windows of the split, mode 03h as
// 720 × 400 text cells, DAC values scaled to 8 bits. Compared as decoded pixels.
#include "screen/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/vga.h"
#include "support/machine.h"
#include "transitions/slides.h"

namespace sp {
namespace {

TEST(DacTo8Bit, RoundsToTheNearestInteger) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(dac_to_8bit(static_cast<u8>(v)), std::lround(v * 255.0 / 63.0)) << v;
  }
  EXPECT_EQ(dac_to_8bit(31), 125);  // 125.48
  EXPECT_EQ(dac_to_8bit(32), 130);  // 129.52
  EXPECT_EQ(dac_to_8bit(63), 255);
}

// A DAC whose 256 colours all differ.
std::array<u8, 768> distinct_dac() {
  std::array<u8, 768> d{};
  for (int i = 0; i < 256; ++i) {
    d[i * 3] = static_cast<u8>(i & 63);
    d[i * 3 + 1] = static_cast<u8>(i >> 2);
    d[i * 3 + 2] = static_cast<u8>(63 - (i & 63));
  }
  return d;
}

// Pixel row y of the FrameBuffer in colour y + 1, so each scan line tells which row it shows.
std::vector<u8> rows_picture() {
  std::vector<u8> vram(64000);
  for (int y = 0; y < 200; ++y) std::fill_n(vram.begin() + y * 320, 320, static_cast<u8>(y + 1));
  return vram;
}

// Which FrameBuffer row each scan line shows (-1: colour 0, the blank upper window), read back
// from the composed pixels.
std::vector<int> rows_shown(const ComposedScreen& screen, const std::array<u8, 768>& dac) {
  std::vector<int> rows;
  for (int line = 0; line < screen.height; ++line) {
    const u32 left = screen.pixels[static_cast<std::size_t>(line) * screen.width];
    int row = -2;  // no colour of the picture
    if (left == dac_colour(dac, 0)) row = -1;
    for (int y = 0; y < 200 && row == -2; ++y) {
      if (left == dac_colour(dac, static_cast<u8>(y + 1))) row = y;
    }
    for (int x = 1; x < screen.width; ++x) {
      if (screen.pixels[static_cast<std::size_t>(line) * screen.width + x] != left) row = -3;
    }
    rows.push_back(row);
  }
  return rows;
}

struct SplitCase {
  std::string name;
  u16 display_start;
  u16 line_compare;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class Mode13Composition : public testing::TestWithParam<SplitCase> {};

TEST_P(Mode13Composition, ShowsTheWindowsOfTheSplit) {
  const auto& c = GetParam();
  const auto dac = distinct_dac();
  const auto vram = rows_picture();
  const VideoState video{0x13, vram, dac, c.display_start, c.line_compare};
  ComposedScreen screen;
  compose_screen(video, screen);
  ASSERT_EQ(screen.width, 320);
  ASSERT_EQ(screen.height, 400);
  // The scan line that matches the line compare belongs to the lower window.
  std::vector<int> expected;
  for (int line = 0; line < 400; ++line) {
    if (line >= c.line_compare) {
      expected.push_back((line - c.line_compare) / 2);
    } else {
      expected.push_back(c.display_start == 0 ? line / 2 : -1);
    }
  }
  EXPECT_EQ(rows_shown(screen, dac), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mode13Composition,
    testing::Values(SplitCase{"no_split", 0, 0x3FF}, SplitCase{"blank_no_split", 0x7FFF, 0x3FF},
                    SplitCase{"blank_400", 0x7FFF, 400}, SplitCase{"blank_above_300", 0x7FFF, 300},
                    SplitCase{"blank_above_odd_301", 0x7FFF, 301},
                    SplitCase{"last_line_only", 0x7FFF, 399}, SplitCase{"all_lower", 0x7FFF, 0},
                    SplitCase{"picture_twice", 0, 100}, SplitCase{"other_start_blank", 0x0140, 200},
                    SplitCase{"nine_bit_value_no_split", 0x7FFF, 0x1FF}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(Mode13Composition, PixelsTakeTheirDacColours) {
  const auto dac = distinct_dac();
  std::vector<u8> vram(64000);
  for (int x = 0; x < 320; ++x) vram[199 * 320 + x] = static_cast<u8>(x);
  ComposedScreen screen;
  compose_screen({0x13, vram, dac, 0, 0x3FF}, screen);
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(screen.pixels[398 * 320 + x], dac_colour(dac, static_cast<u8>(x)));
    ASSERT_EQ(screen.pixels[399 * 320 + x], dac_colour(dac, static_cast<u8>(x)));
  }
  EXPECT_EQ(dac_colour(dac, 0x41),
            0xFF000000u | u32{dac_to_8bit(1)} << 16 | u32{dac_to_8bit(16)} << 8 | dac_to_8bit(62));
}

TEST(Mode13Composition, AFrameOfTheOpeningSlideInProgress) {
  // Step 8: frame 3 shows split 400, frame 3 + k shows 400 - 8k. Frame 28 shows 200.
  const auto distinct = distinct_dac();
  std::vector<u8> palette(distinct.begin(), distinct.end());
  // The blank window shows colour 0 of the picture palette, here not black.
  palette[0] = 20;
  palette[1] = 60;
  palette[2] = 5;
  test::Machine m(ShowBuilder().slide_steps(8, 1).picture(rows_picture()).picture_palette(palette));
  std::vector<ComposedScreen> screens;
  m.recorder.at_frame = [&](Pc& pc, u32 frame) {
    if (frame == 28 || frame == 52) {
      screens.emplace_back();
      compose_screen(pc.video(), screens.back());
    }
  };
  set_video_mode(m.pc, 0x13);
  opening_slide_up(m.player);
  ASSERT_EQ(screens.size(), 2u);
  std::array<u8, 768> dac{};
  std::copy(palette.begin(), palette.end(), dac.begin());
  for (int i = 0; i < 2; ++i) {
    const int split = i == 0 ? 200 : 8;
    std::vector<int> expected;
    for (int line = 0; line < 400; ++line) {
      expected.push_back(line < split ? -1 : (line - split) / 2);
    }
    EXPECT_EQ(rows_shown(screens[i], dac), expected) << "split " << split;
  }
}

TEST(TextComposition, AttributesSelectTheirDacRegisters) {
  auto dac = distinct_dac();
  std::vector<u8> text(4000);
  // Cells 0-15: a solid character in foreground i on background 0; cells 16-31: a blank in
  // background i.
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = 0xDB;
    text[i * 2 + 1] = static_cast<u8>(i);
    text[(16 + i) * 2] = 0x20;
    text[(16 + i) * 2 + 1] = static_cast<u8>(i << 4);
  }
  ComposedScreen screen;
  compose_screen({0x03, text, dac, 0, 0x3FF}, screen);
  ASSERT_EQ(screen.width, 720);
  ASSERT_EQ(screen.height, 400);
  const std::array<u8, 16> registers = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i) {
    for (int cell : {i, 16 + i}) {
      const int x0 = cell * 9;
      for (int y = 0; y < 16; ++y) {
        for (int x = x0; x < x0 + 8; ++x) {  // the 9th column is background for 0xDB
          ASSERT_EQ(screen.pixels[y * 720 + x], dac_colour(dac, registers[i]))
              << "attribute colour " << i << " cell " << cell;
        }
      }
    }
  }
}

TEST(TextComposition, GlyphBitsAndTheNinthColumn) {
  const auto dac = distinct_dac();
  TextFont font;
  font.rows['A' * 16 + 3] = 0x81;  // leftmost and rightmost pixel of row 3
  font.rows[0xC4 * 16 + 3] = 0x81;
  std::vector<u8> text(4000, 0);
  // Row 1 of cells: 'A' at column 2, line-drawing C4h at column 3, white on blue.
  text[(80 + 2) * 2] = 'A';
  text[(80 + 2) * 2 + 1] = 0x1F;
  text[(80 + 3) * 2] = 0xC4;
  text[(80 + 3) * 2 + 1] = 0x1F;
  ComposedScreen screen;
  compose_screen({0x03, text, dac, 0, 0x3FF}, screen, {&font});
  const u32 fg = dac_colour(dac, 63);
  const u32 bg = dac_colour(dac, 1);
  const auto row = [&](int cell_column) {
    std::string s;
    for (int x = 0; x < 9; ++x) {
      const u32 p = screen.pixels[(16 + 3) * 720 + cell_column * 9 + x];
      s += p == fg ? '#' : p == bg ? '.' : '?';
    }
    return s;
  };
  EXPECT_EQ(row(2), "#......#.");
  EXPECT_EQ(row(3), "#......##");  // C0h-DFh repeat the 8th column in the 9th
  EXPECT_EQ(screen.pixels[(16 + 2) * 720 + 2 * 9], bg);
}

// A solid block for every character but the blanks (00h, 20h, FFh).
TextFont block_font() {
  TextFont font;
  for (int c = 0; c < 256; ++c) {
    if (c == 0x00 || c == 0x20 || c == 0xFF) continue;
    std::fill_n(font.rows.begin() + c * 16, 16, 0xFF);
  }
  return font;
}

TEST(TextComposition, ShowsTheBootScreen) {
  test::Machine m;
  ComposedScreen screen;
  ComposeOptions block;
  const TextFont font = block_font();
  block.font = &font;
  compose_screen(m.pc.video(), screen, block);
  // Row 0 "C:\>TEST" in light grey (register 7) on black with the block font; the rest blank.
  const u32 grey = dac_colour(m.pc.dac(), 7);
  const u32 black = dac_colour(m.pc.dac(), 0);
  EXPECT_EQ(grey, 0xFFAAAAAAu);
  for (int cell = 0; cell < 10; ++cell) {
    EXPECT_EQ(screen.pixels[5 * 720 + cell * 9 + 4], cell < 8 ? grey : black) << cell;
  }
  EXPECT_EQ(screen.pixels[399 * 720 + 719], black);
}

TEST(TextComposition, BlinkHidesBitSevenCharactersInTheOffPhaseAndDimsTheirBackground) {
  test::Machine m;
  Memory& memory = m.pc.memory();
  memory.write8(Pc::kTextSegment, 0, 0xDB);  // a full block
  memory.write8(Pc::kTextSegment, 1, 0x9E);  // blinking yellow on bright blue (blue when blinking)
  memory.write8(Pc::kTextSegment, 3, 0x9E);  // a blank in the same colours: its background
  ComposedScreen screen;
  ComposeOptions options;
  const u32 yellow = dac_colour(m.pc.dac(), 62);
  const u32 blue = dac_colour(m.pc.dac(), 1);
  const u32 bright_blue = dac_colour(m.pc.dac(), 57);
  compose_screen(m.pc.video(), screen, options);
  EXPECT_EQ(screen.pixels[4], yellow);
  EXPECT_EQ(screen.pixels[9 + 4], bright_blue);
  options.blink = true;
  compose_screen(m.pc.video(), screen, options);
  EXPECT_EQ(screen.pixels[4], yellow);
  EXPECT_EQ(screen.pixels[9 + 4], blue);
  options.blink_visible = false;
  compose_screen(m.pc.video(), screen, options);
  EXPECT_EQ(screen.pixels[4], blue);
  EXPECT_TRUE(blink_visible_at(0) && blink_visible_at(15) && !blink_visible_at(16) &&
              blink_visible_at(32));
}

}  // namespace
}  // namespace sp
