/*
 * Turns a 24-bit colour into the SGR escape sequence for the terminal's colour depth.
 * append_ansi_colour splits the colour into channels and picks by depth: true colour passes them
 * on unchanged, while the 256 and 16 colour depths look for the palette entry with the smallest
 * weighted distance. append_sequence then formats the numbers.
 */
#include "screen/ansi_colour.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace sp {
namespace {

struct Rgb {
  int r, g, b;
};

// The shifts bind tighter than the masks; the top byte, alpha or unused, is ignored.
Rgb rgb_of(u32 rgb) {
  return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

int distance(Rgb a, Rgb b) {
  // Weighted as the eye sees the differences: green most, blue least.
  return 3 * (a.r - b.r) * (a.r - b.r) + 4 * (a.g - b.g) * (a.g - b.g) +
         2 * (a.b - b.b) * (a.b - b.b);
}

// The 16 colours as terminals show them by default (the VGA's own), in SGR order: black, red,
// green, yellow, blue, magenta, cyan, white, then the bright ones.
constexpr std::array<Rgb, 16> kAnsi16 = {{{0, 0, 0},
                                          {170, 0, 0},
                                          {0, 170, 0},
                                          {170, 85, 0},
                                          {0, 0, 170},
                                          {170, 0, 170},
                                          {0, 170, 170},
                                          {170, 170, 170},
                                          {85, 85, 85},
                                          {255, 85, 85},
                                          {85, 255, 85},
                                          {255, 255, 85},
                                          {85, 85, 255},
                                          {255, 85, 255},
                                          {85, 255, 255},
                                          {255, 255, 255}}};

int nearest_of_16(Rgb c) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    // Strictly less, so of two equally near colours the lower index stays.
    if (distance(c, kAnsi16[i]) < distance(c, kAnsi16[best])) best = i;
  }
  return best;
}

// The 256-colour palette's cube (16 to 231) and grey ramp (232 to 255).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Index 0 to 5 of the nearest level, the lower one on a tie: 47 gives 0, 48 gives 1 (level 95),
// and 115, halfway between 95 and 135, stays at 1.
int nearest_cube_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) best = i;
  }
  return best;
}

int nearest_of_256(Rgb c) {
  // The distance is a sum of one term per channel, so the nearest level of each channel gives the
  // nearest colour of the whole cube.
  const int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
  const Rgb cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  // Grey step s has level 8 + 10s; the + 5 rounds the mean to the nearest step and the clamp holds
  // both ends. For (100, 100, 100) the step is 97 / 10 = 9, level 98, which beats the cube's 95,
  // so the result is 241. On a tie the cube wins: white is 231.
  const int grey_step = std::clamp(((c.r + c.g + c.b) / 3 - 8 + 5) / 10, 0, 23);
  const int level = 8 + 10 * grey_step;
  const Rgb grey{level, level, level};
  return distance(c, grey) < distance(c, cube) ? 232 + grey_step : 16 + 36 * r + 6 * g + b;
}

// ESC [ PREFIX;A;B;C m, or ESC [ A m without a prefix.
void append_sequence(std::string& out, const char* prefix, int a, int b = -1, int c = -1) {
  char buffer[32];
  const int n = b < 0 ? std::snprintf(buffer, sizeof buffer, "\x1b[%s%s%dm", prefix ? prefix : "",
                                      prefix ? ";" : "", a)
                      : std::snprintf(buffer, sizeof buffer, "\x1b[%s;%d;%d;%dm", prefix, a, b, c);
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void append_ansi_colour(std::string& out, bool background, u32 rgb, ColourDepth depth) {
  const Rgb c = rgb_of(rgb);
  switch (depth) {
    case ColourDepth::kNone:
      return;
    case ColourDepth::kTrueColour:
      append_sequence(out, background ? "48;2" : "38;2", c.r, c.g, c.b);
      return;
    case ColourDepth::k256:
      append_sequence(out, background ? "48;5" : "38;5", nearest_of_256(c));
      return;
    case ColourDepth::k16: {
      const int index = nearest_of_16(c);
      // Bright colours have codes of their own, 60 above the normal ones: index 9 is 91 as
      // foreground and 101 as background.
      const int base = (background ? 40 : 30) + (index >= 8 ? 60 : 0);
      append_sequence(out, nullptr, base + index % 8);
      return;
    }
  }
}

}  // namespace sp
