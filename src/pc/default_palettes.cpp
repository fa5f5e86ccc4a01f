/*
 * Computes two DAC tables of 256 colours, three bytes each in the order red, green, blue, with
 * components from 0 to 63. Each table is built on the first call of its accessor and kept for the
 * rest of the program, so callers share one constant copy.
 */
#include "pc/default_palettes.h"

namespace sp {
namespace {

DacTable make_palette_256() {
  DacTable t{};
  auto set = [&t](int colour, int r, int g, int b) {
    t[colour * 3] = static_cast<u8>(r);
    t[colour * 3 + 1] = static_cast<u8>(g);
    t[colour * 3 + 2] = static_cast<u8>(b);
  };
  // Levels are thirds of 63. Colour 6 breaks the pattern: its green is 21 instead of 42, which
  // makes it brown, not dark yellow.
  static constexpr u8 kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) set(i, kEga[i][0], kEga[i][1], kEga[i][2]);

  static constexpr u8 kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGreys[i], kGreys[i], kGreys[i]);

  // Each run walks the hue circle blue, magenta, red, yellow, green, cyan through five levels;
  // the pattern gives, per colour, the level index of red, green and blue.
  static constexpr u8 kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  static constexpr u8 kCircle[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  // Rows 0-2 of kLevels peak at 63, rows 3-5 at 28 and rows 6-8 at 16; within each three the
  // lowest level rises, so the colours grow paler. For example, run 4 and k 8 give colour 32 + 96
  // + 8 = 136 with indices {4, 0, 0}, that is (28, 14, 14).
  for (int run = 0; run < 9; ++run) {
    for (int k = 0; k < 24; ++k) {
      const u8* l = kLevels[run];
      set(32 + run * 24 + k, l[kCircle[k][0]], l[kCircle[k][1]], l[kCircle[k][2]]);
    }
  }
  return t;  // 248-255 stay black
}

DacTable make_palette_text() {
  DacTable t{};
  // Bits 0-2 add 42 to blue, green and red, bits 3-5 add 21 in the same order. Register 20 (010100
  // in binary) becomes (42, 21, 0), the brown that the other table has at 6.
  for (int i = 0; i < 64; ++i) {
    auto bit = [i](int b) { return (i >> b) & 1; };
    t[i * 3] = static_cast<u8>(42 * bit(2) + 21 * bit(5));
    t[i * 3 + 1] = static_cast<u8>(42 * bit(1) + 21 * bit(4));
    t[i * 3 + 2] = static_cast<u8>(42 * bit(0) + 21 * bit(3));
  }
  return t;
}

}  // namespace

const DacTable& default_palette_256() {
  static const DacTable table = make_palette_256();
  return table;
}

const DacTable& default_palette_text() {
  static const DacTable table = make_palette_text();
  return table;
}

}  // namespace sp
