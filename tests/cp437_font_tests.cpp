// The compiled-in code page 437 font and code page 437 as Unicode.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cp437_font.h"

namespace sp {
namespace {

// A glyph is 16 consecutive bytes, one for each pixel row from the top, so code 41h starts at byte
// 65 * 16 = 1040.
std::array<u8, 16> glyph(u8 code) {
  std::array<u8, 16> rows;
  std::copy_n(cp437_font().rows.begin() + code * 16, 16, rows.begin());
  return rows;
}

TEST(Cp437Font, BlanksAreBlankAndEveryOtherGlyphIsItsOwn) {
  std::set<std::array<u8, 16>> seen;
  for (int c = 0; c < 256; ++c) {
    const auto rows = glyph(static_cast<u8>(c));
    const bool blank = std::all_of(rows.begin(), rows.end(), [](u8 r) { return r == 0; });
    // The three blanks leave the loop before the set is touched, since they are equal to one
    // another and would count as repeats. insert() reports false in .second when the same 16 rows
    // came earlier.
    if (c == 0x00 || c == 0x20 || c == 0xFF) {
      EXPECT_TRUE(blank) << "code " << c;
      continue;
    }
    EXPECT_FALSE(blank) << "code " << c;
    EXPECT_TRUE(seen.insert(rows).second) << "code " << c << " repeats another glyph";
  }
}

TEST(Cp437Font, BlockGraphicsFillTheirPartOfTheCell) {
  struct Case {
    u8 code;
    std::array<u8, 16> rows;
  };
  // Bit 7 is the leftmost pixel, so F0h fills the left half. The upper half covers rows 0-6 and
  // the lower half rows 8-15; row 7 belongs to neither and is the row of the horizontal line.
  const u8 f = 0xFF;
  const Case cases[] = {
      {0xDB, {f, f, f, f, f, f, f, f, f, f, f, f, f, f, f, f}},  // full block
      {0xDF, {f, f, f, f, f, f, f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // upper half
      {0xDC, {0, 0, 0, 0, 0, 0, 0, 0, f, f, f, f, f, f, f, f}},  // lower half
      {0xDD,
       {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
        0xF0}},                                                  // left half
      {0xC4, {0, 0, 0, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, 0, 0, 0}},  // horizontal line
  };
  for (const auto& c : cases) EXPECT_EQ(glyph(c.code), c.rows) << "code " << int{c.code};
}

TEST(Cp437, CharactersAsUnicode) {
  struct Case {
    u8 code;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x0F, "☼"}, {0x10, "►"}, {0x1F, "▼"}, {0x20, " "},
      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0xB0, "░"}, {0xC9, "╔"},
      {0xDB, "█"}, {0xE1, "ß"}, {0xE3, "π"}, {0xFB, "√"}, {0xFE, "■"}, {0xFF, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_utf8(c.code), c.utf8) << "code " << int{c.code};
}

TEST(Cp437, Utf8TextAsItsBytes) {
  struct Case {
    const char* name;
    std::string_view utf8;
    std::vector<u8> cp437;
  };
  // A valid character without a counterpart becomes one '?' however many bytes it takes, while
  // malformed input gives one '?' for each bad byte. C3h followed by '(' therefore loses only the
  // C3h, and the cut-off pair E2h 82h gives two.
  const Case cases[] = {
      {"ASCII", "a:1 ~", {'a', ':', '1', ' ', '~'}},
      {"letters and box art", "Grüße ╔═π", {'G', 'r', 0x81, 0xE1, 'e', ' ', 0xC9, 0xCD, 0xE3}},
      {"a character code page 437 lacks", "5 €, 😀", {'5', ' ', '?', ',', ' ', '?'}},
      {"a control code", "a\tb", {'a', '?', 'b'}},
      {"bytes that are no UTF-8", "\xFF\xC3(\xE2\x82", {'?', '?', '(', '?', '?'}},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.name;
}

}  // namespace
}  // namespace sp
