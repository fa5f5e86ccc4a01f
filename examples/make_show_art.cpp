// Draws the pictures, palettes, end screens, scroller paths and tile orders of the shows in
// examples/: `make_show_art NAME FONT.TTF DIR` writes DIR/picture.png, DIR/endscreen.bin and the
// show.toml values DIR/path.txt, DIR/tile_order_in.txt and DIR/tile_order_out.txt.
//
// The pictures are drawn for palette cycling: each moving part (stars, waves, rainbow, logo
// shine) takes its colour from a range of its own, so that rotating the range animates it.
// Everything is computed from fixed numbers with a generator of our own, so the same bytes
// come out on every machine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/font_sheet.h"
#include "authoring/script_text.h"
#include "authoring/show_project.h"
#include "authoring/tile_orders.h"
#include "files/output_file.h"
#include "pc/types.h"
#include "screen/cp437_font.h"
#include "tools/showtool/freetype_font.h"
#include "tools/showtool/png_io.h"

namespace {

using namespace sp;
using namespace sp::showtool;
using namespace sp::authoring;

constexpr int kW = 320;
constexpr int kH = 200;
constexpr double kPi = 3.14159265358979323846;

// A colour of 6-bit components.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, double k) {
  return {a.r * k, a.g * k, a.b * k};
}

// The hue circle at `h` (0 to 1), full brightness.
Rgb hue(double h) {
  h = (h - std::floor(h)) * 6;
  const int seg = int(h);
  const double f = h - seg;
  switch (seg) {
    case 0:
      return {63, 63 * f, 0};
    case 1:
      return {63 * (1 - f), 63, 0};
    case 2:
      return {0, 63, 63 * f};
    case 3:
      return {0, 63 * (1 - f), 63};
    case 4:
      return {63 * f, 0, 63};
    default:
      return {63, 0, 63 * (1 - f)};
  }
}

// A small deterministic generator (xorshift32), the same on every platform.
class Random {
 public:
  explicit Random(u32 seed) : state_(seed) {}
  u32 next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int below(int n) { return int(next() % u32(n)); }

 private:
  u32 state_;
};

struct Art {
  std::array<Rgb, 256> palette{};
  std::vector<u8> pixels = std::vector<u8>(std::size_t(kW * kH), 0);
  std::vector<u8> end_screen = std::vector<u8>(4000, 0);
  std::vector<std::array<int, 2>> path;
  std::vector<u8> tiles_in = std::vector<u8>(160, 0);
  std::vector<u8> tiles_out = std::vector<u8>(160, 0);

  void put(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < kW && y < kH) pixels[std::size_t(y * kW + x)] = u8(colour);
  }
  u8 at(int x, int y) const { return pixels[std::size_t(y * kW + x)]; }
  void ramp(int first, int count, Rgb from, Rgb to) {
    for (int i = 0; i < count; ++i)
      palette[std::size_t(first + i)] = mix(from, to, count > 1 ? double(i) / (count - 1) : 0);
  }
};

// --- the end screen, in code page 437 characters

class TextScreen {
 public:
  explicit TextScreen(std::vector<u8>& cells) : cells_(cells) {
    for (int i = 0; i < 2000; ++i) {
      cells_[std::size_t(2 * i)] = 0x20;
      cells_[std::size_t(2 * i + 1)] = 0x07;
    }
  }
  void put(int row, int col, u8 ch, u8 attr) {
    if (row < 0 || row >= 25 || col < 0 || col >= 80) return;
    cells_[std::size_t((row * 80 + col) * 2)] = ch;
    cells_[std::size_t((row * 80 + col) * 2 + 1)] = attr;
  }
  // UTF-8 text, each character as its code page 437 byte.
  void text(int row, int col, const std::string& s, u8 attr) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      char32_t c = b;
      int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
      if (extra > 0) c = b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
      i += std::size_t(extra) + 1;
      const int byte = cp437_from_unicode(c);
      if (byte < 0)
        throw std::runtime_error("the end screen text \"" + s +
                                 "\" has a character with no code page 437 byte");
      put(row, col++, u8(byte), attr);
    }
  }
  void centred(int row, const std::string& s, int length, u8 attr) {
    text(row, (80 - length) / 2, s, attr);
  }
  // A frame of double lines.
  void box(int top, int left, int bottom, int right, u8 attr) {
    put(top, left, 0xC9, attr);
    put(top, right, 0xBB, attr);
    put(bottom, left, 0xC8, attr);
    put(bottom, right, 0xBC, attr);
    for (int c = left + 1; c < right; ++c) {
      put(top, c, 0xCD, attr);
      put(bottom, c, 0xCD, attr);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, 0xBA, attr);
      put(r, right, 0xBA, attr);
    }
  }
  void fill(int top, int left, int bottom, int right, u8 ch, u8 attr) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) put(r, c, ch, attr);
  }

 private:
  std::vector<u8>& cells_;
};

// A band of shaded blocks that runs through the sixteen colours: ░▒▓█ in each.
void colour_band(TextScreen& s, int row) {
  static constexpr u8 kShades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xB2, 0xB1};
  static constexpr u8 kColours[] = {1, 9, 3, 11, 2, 10, 14, 6, 4, 12, 5, 13};
  for (int c = 0; c < 80; ++c) {
    const u8 fg = kColours[(c / 6) % 12];
    s.put(row, c, kShades[c % 6], fg);
  }
}

// The closing lines common to the shows: what they are and how to make one's own.
void end_screen_common(TextScreen& s, const std::string& show_name) {
  s.fill(0, 0, 24, 79, 0x20, 0x07);
  colour_band(s, 0);
  s.box(2, 4, 19, 75, 0x1B);
  s.fill(3, 5, 18, 74, 0x20, 0x1F);
  s.centred(4, "\u2584\u2584 s h o w p l a y e r \u2584\u2584", 24, 0x1E);
  s.centred(6, show_name, int(show_name.size()), 0x1A);
  s.text(8, 8, "\u25A0 You watched a show: a 1990s DOS intro kept as a DOS program,", 0x1F);
  s.text(9, 8, "  replayed frame for frame on an emulated PC (VGA, BIOS, DOS).", 0x1F);
  s.text(11, 8, "\u25A0 Play a show:    showplayer SHOW.EXE", 0x1F);
  s.text(12, 8, "\u25A0 Take it apart:  showtool extract SHOW.EXE mine/", 0x1F);
  s.text(13, 8, "\u25A0 Make your own:  edit mine/, showtool build mine/ -o MINE.EXE", 0x1F);
  s.text(15, 8, "\u25BA Esc, keypad minus or keypad plus end a show while it plays.", 0x1B);
  s.text(17, 8, "\u00BB With no SHOW, showplayer plays its built-in show.", 0x17);
  for (int c = 5; c <= 75; ++c) s.put(20, c, 0xDF, 0x08);
  for (int r = 3; r <= 20; ++r) s.put(r, 76, 0xDB, 0x08);
  colour_band(s, 24);
  s.fill(22, 0, 22, 79, 0x20, 0x0E);  // the exit text is printed here, in yellow
}

// --- the built-in show: a night sky over hills and a sea

// Palette ranges of the built-in show; the script cycles and copies them by these numbers.
namespace demo {
constexpr int kHill = 0;          // the front hill, the scroller's band
constexpr int kSky = 16;          // 32 shades, top to horizon
constexpr int kStars = 48;        // 8: twinkle
constexpr int kMoon = 56;         // 8: the moon and its halo
constexpr int kGlow = 64;         // 8: rings around the logo
constexpr int kGlowBright = 72;   // 8: brighter rings, copied over kGlow to flash
constexpr int kLogo = 80;         // 16: the logo's shine, cycled
constexpr int kLogoFlash = 96;    // 16: a white logo, copied over kLogo to flash
constexpr int kRainbow = 112;     // 24: the rainbow's middle, cycled
constexpr int kRainbowDim = 136;  // 24: its edges, cycled
constexpr int kSea = 160;         // 16: waves, cycled
constexpr int kGlitter = 176;     // 16: the moon's path on the sea, cycled
constexpr int kFarHills = 192;    // 4
constexpr int kRim = 196;         // the moonlit edge of the front hill
constexpr int kFont = 200;        // 16: the glyphs' gradient (showtool font --colours)
constexpr int kOutline = 216;     // the glyphs' outline
constexpr int kFontHot = 217;     // 16: a hot gradient, copied over kFont to flash
}  // namespace demo

double path_y(int x) {
  return 120 + 7 * std::sin(2 * kPi * x / 160.0 + 0.6) + 2 * std::sin(2 * kPi * x / 53.0);
}

// The demo's moon, whose glitter the sea repeats.
constexpr int kMoonX = 284, kMoonY = 26;

void demo_palette(Art& a) {
  using namespace demo;
  auto& p = a.palette;
  p[0] = {1, 1, 6};
  // Sky: deep blue at the top to a violet glow at the horizon.
  for (int i = 0; i < 32; ++i) {
    const double t = i / 31.0;
    p[std::size_t(kSky + i)] = t < 0.6 ? mix({1, 1, 8}, {8, 5, 24}, t / 0.6)
                                       : mix({8, 5, 24}, {30, 12, 30}, (t - 0.6) / 0.4);
  }
  // Stars: a brightness wave, so that each star's place in the range is its phase.
  for (int i = 0; i < 8; ++i) {
    const double k = 0.25 + 0.75 * (0.5 + 0.5 * std::cos(2 * kPi * i / 8));
    p[std::size_t(kStars + i)] = scale({58, 60, 63}, k);
  }
  a.ramp(kMoon, 4, {63, 62, 50}, {52, 48, 30});
  a.ramp(kMoon + 4, 4, {22, 20, 34}, {6, 4, 16});
  a.ramp(kGlow, 8, {50, 30, 60}, {6, 4, 20});
  a.ramp(kGlowBright, 8, {63, 60, 63}, {20, 14, 40});
  // Logo shine: gold with one white stripe that runs through the letters as the range turns.
  for (int i = 0; i < 16; ++i) {
    const double d = std::min(i, 16 - i) / 8.0;  // 0 at the stripe, 1 opposite
    p[std::size_t(kLogo + i)] = mix({63, 63, 58}, {60, 36, 6}, std::min(1.0, d * 2.2));
  }
  a.ramp(kLogoFlash, 16, {63, 63, 63}, {63, 58, 46});
  for (int i = 0; i < 24; ++i) {
    p[std::size_t(kRainbow + i)] = scale(hue(i / 24.0), 0.9);
    p[std::size_t(kRainbowDim + i)] = mix(scale(hue(i / 24.0), 0.45), {8, 5, 24}, 0.35);
  }
  // Sea: dark blue with two lighter crests.
  for (int i = 0; i < 16; ++i) {
    const double crest = std::max(0.0, std::cos(2 * kPi * i / 8));
    p[std::size_t(kSea + i)] = mix({2, 4, 14}, {14, 22, 40}, std::pow(crest, 6));
  }
  for (int i = 0; i < 16; ++i) {
    const double k = std::pow(0.5 + 0.5 * std::cos(2 * kPi * i / 16 * 3), 3);
    p[std::size_t(kGlitter + i)] = mix({6, 8, 22}, {63, 60, 44}, k);
  }
  a.ramp(kFarHills, 4, {10, 6, 20}, {5, 3, 12});
  p[kRim] = {18, 16, 34};
  for (int i = 0; i < 16; ++i) {
    const double t = i / 15.0;
    p[std::size_t(kFont + i)] = t < 0.5 ? mix({63, 63, 63}, {20, 50, 63}, t * 2)
                                        : mix({20, 50, 63}, {30, 10, 60}, (t - 0.5) * 2);
    p[std::size_t(kFontHot + i)] = t < 0.5 ? mix({63, 63, 40}, {63, 40, 0}, t * 2)
                                           : mix({63, 40, 0}, {50, 0, 10}, (t - 0.5) * 2);
  }
  p[kOutline] = {0, 0, 0};
}

void draw_demo_sky(Art& a) {
  using namespace demo;
  // Sky and stars.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) a.put(x, y, kSky + std::min(31, y * 32 / 150));
  Random rnd(0x5EED1234);
  for (int i = 0; i < 260; ++i) {
    const int x = rnd.below(kW);
    const int y = rnd.below(130);
    const int phase = rnd.below(8);
    a.put(x, y, kStars + phase);
    if (i % 17 == 0) {  // a few bright ones, a cross of five pixels
      a.put(x - 1, y, kStars + (phase + 1) % 8);
      a.put(x + 1, y, kStars + (phase + 1) % 8);
      a.put(x, y - 1, kStars + (phase + 1) % 8);
      a.put(x, y + 1, kStars + (phase + 1) % 8);
    }
  }
  // The rainbow: an arc whose hues run along it.
  const double cx = 160, cy = 182;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r < 139 || r >= 149) continue;
      const double angle = std::atan2(-dy, dx);  // 0 at the right, pi at the left
      const int hue_index = int(std::floor(angle / kPi * 72)) % 24;
      const bool edge = r < 141 || r >= 147;
      a.put(x, y, (edge ? kRainbowDim : kRainbow) + hue_index);
    }
  }
}

void draw_demo_moon(Art& a) {
  using namespace demo;
  const int mx = kMoonX, my = kMoonY;
  for (int y = my - 24; y <= my + 24; ++y) {
    for (int x = mx - 24; x <= mx + 24; ++x) {
      const double d = std::hypot(x - mx, y - my);
      const double d2 = std::hypot(x - mx + 5, y - my + 3);
      if (d < 11 && d2 >= 9.5) {
        a.put(x, y, kMoon + std::min(3, int((x - mx + 11) / 6)));
      } else if (d >= 11 && d < 19 && (d2 >= 9.5 || d >= 11)) {
        const int ring = int((d - 11) / 2);
        if ((x + y) % (ring + 1) == 0 || ring == 0) a.put(x, y, kMoon + 4 + ring);
      }
    }
  }
}

void draw_demo_logo(Art& a, const std::vector<u8>& font, const std::string& font_name) {
  using namespace demo;
  // The logo: SHOWPLAYER in its glow.
  FreeTypeFont rasterizer(font, font_name);
  const TextMask logo = render_text_mask(rasterizer, font_name, "SHOWPLAYER", 30);
  const int lx = (kW - logo.width) / 2, ly = 64;
  std::vector<int> dist(std::size_t(kW * kH), 99);
  for (int y = 0; y < logo.height; ++y)
    for (int x = 0; x < logo.width; ++x)
      if (logo.coverage[std::size_t(y * logo.width + x)] >= 110)
        dist[std::size_t((ly + y) * kW + lx + x)] = 0;
  for (int pass = 0; pass < 8; ++pass) {  // chessboard-like distance, out to 8 pixels
    for (int y = 1; y < kH - 1; ++y) {
      for (int x = 1; x < kW - 1; ++x) {
        int& d = dist[std::size_t(y * kW + x)];
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            d = std::min(
                d, dist[std::size_t((y + dy) * kW + x + dx)] + (dx != 0 && dy != 0 ? 2 : 1) * 1);
      }
    }
  }
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int d = dist[std::size_t(y * kW + x)];
      if (d == 0) {
        a.put(x, y, kLogo + ((x + (y - ly) * 2) / 4) % 16);
      } else if (d <= 8) {
        const bool sparse = d > 4 && (x + y * 3) % (d - 3) != 0;  // the outer rings thin out
        if (!sparse) a.put(x, y, kGlow + d - 1);
      }
    }
  }
}

void draw_demo_land_and_sea(Art& a) {
  using namespace demo;
  const int mx = kMoonX;
  // Far hills, then the front hill whose ridge follows the scroller's path.
  for (int x = 0; x < kW; ++x) {
    const double far = 104 + 6 * std::sin(x / 31.0 + 1.3) + 4 * std::sin(x / 11.0);
    for (int y = int(far); y < 152; ++y) a.put(x, y, kFarHills + std::min(3, (y - int(far)) / 4));
    const int ridge = int(std::floor(path_y(x))) - 3;
    a.put(x, ridge, kRim);
    a.put(x, ridge + 1, kRim);
    for (int y = ridge + 2; y < 152; ++y) a.put(x, y, kHill);
  }
  // Sea: rows of waves that come closer as the range turns, and the moon's glitter path.
  for (int y = 152; y < kH; ++y) {
    const double t = (y - 151) / 48.0;  // 0 at the horizon, 1 at the bottom
    for (int x = 0; x < kW; ++x) {
      const double wave = 3.0 / (t + 0.08) + 1.2 * std::sin(x / (5 + 20 * t) + y * 0.9);
      a.put(x, y, kSea + ((int(std::floor(wave)) % 16) + 16) % 16);
      const double half = 4 + 26 * t;
      if (std::abs(x - mx) < half) {
        const u32 h = (u32(x) * 73856093u) ^ (u32(y) * 19349663u);
        if (h % 5 < 2) a.put(x, y, kGlitter + int(h / 5 % 16));
      }
    }
  }
}

void draw_demo(Art& a, const std::vector<u8>& font, const std::string& font_name) {
  demo_palette(a);
  draw_demo_sky(a);
  draw_demo_moon(a);
  draw_demo_logo(a, font, font_name);
  draw_demo_land_and_sea(a);
  // The scroller runs along the ridge, one column per x.
  for (int x = 0; x < kW; ++x) a.path.push_back({x, int(std::floor(path_y(x)))});

  TextScreen s(a.end_screen);
  end_screen_common(s, "the built-in show \u00BB DEMO");
}

// --- tiles: a sunset over a grid, built tile by tile in a spiral and cleared at random

std::vector<u8> random_order(u32 seed) {
  std::vector<u8> order;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 16; ++c) order.push_back(u8(r * 16 + c));
  Random rnd(seed);
  for (int i = 159; i > 0; --i)
    std::swap(order[std::size_t(i)], order[std::size_t(rnd.below(i + 1))]);
  return order;
}

// A black bar for the scroller at rows top to top + height - 1, and a straight path in it.
void straight_bar(Art& a, int top, int height, int glyph_height) {
  for (int y = top; y < top + height; ++y)
    for (int x = 0; x < kW; ++x) a.put(x, y, 0);
  for (int x = 0; x < kW; ++x) a.path.push_back({x, top + (height - glyph_height) / 2});
}

void draw_tiles(Art& a) {
  auto& p = a.palette;
  p[0] = {0, 0, 0};
  a.ramp(1, 40, {10, 2, 20}, {63, 30, 20});  // sky, top to horizon
  // Sun: stripes from yellow to magenta.
  a.ramp(48, 32, {63, 60, 20}, {63, 10, 40});
  // Grid: 16 colours cycled, one bright line in each period, so that lines come closer.
  for (int i = 0; i < 16; ++i)
    p[std::size_t(96 + i)] = i == 0 ? Rgb{63, 20, 63} : i == 1 ? Rgb{40, 8, 44} : Rgb{6, 0, 12};
  p[120] = {63, 20, 63};                        // vertical grid lines
  p[121] = {4, 0, 10};                          // the ground between them
  a.ramp(200, 16, {63, 63, 63}, {63, 20, 50});  // glyph gradient
  p[216] = {20, 0, 30};                         // outline
  const int horizon = 120;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < kW; ++x) a.put(x, y, 1 + std::min(39, y * 40 / horizon));
  const int sx = 160, sy = 92, sr = 46;
  for (int y = sy - sr; y < horizon; ++y) {
    for (int x = sx - sr; x <= sx + sr; ++x) {
      if (std::hypot(x - sx, (y - sy) * 1.2) > sr) continue;  // VGA pixels are taller than wide
      const int band = (y - (sy - sr)) * 32 / (2 * sr);
      const int gap_every = 10 - band / 4;
      if (y > sy && (y % std::max(3, gap_every)) == 0) continue;  // stripes in the lower half
      a.put(x, y, 48 + std::min(31, band));
    }
  }
  for (int y = horizon; y < kH; ++y) {
    const double t = (y - horizon + 1) / double(kH - horizon);
    const int depth = int(std::floor(6.0 / t));
    for (int x = 0; x < kW; ++x) {
      const double u = (x - 160) / (t * 40);  // lines fan out from the vanishing point
      const bool vertical = std::abs(u - std::round(u)) < 0.04 / t + 0.02;
      a.put(x, y, vertical ? 120 : (depth % 16 == 0 || depth % 16 == 1) ? 96 + depth % 16 : 121);
      if (!vertical) a.put(x, y, 96 + ((depth % 16) + 16) % 16);
    }
  }
  straight_bar(a, 0, 26, 20);
  a.tiles_in = *named_tile_order("spiral");
  a.tiles_out = random_order(0xC0FFEE);
  TextScreen s(a.end_screen);
  end_screen_common(s, "example \u00BB tiles: a spiral in, a random clear out");
}

// --- slides: a plasma that slides up into view and down out of it

void draw_slides(Art& a) {
  auto& p = a.palette;
  p[0] = {0, 0, 0};
  for (int i = 0; i < 128; ++i) {
    const double h = i / 128.0;
    p[std::size_t(64 + i)] = {31.5 + 31.5 * std::sin(2 * kPi * h),
                              31.5 + 31.5 * std::sin(2 * kPi * h + 2.1) * 0.6,
                              31.5 + 31.5 * std::sin(2 * kPi * h + 4.2)};
  }
  a.ramp(200, 16, {63, 63, 63}, {10, 40, 63});
  p[216] = {0, 0, 20};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double v = std::sin(x / 23.0) + std::sin(y / 13.0) + std::sin((x + y) / 31.0) +
                       std::sin(std::hypot(x - 200, y - 70) / 17.0);
      a.put(x, y, 64 + ((int(std::floor((v + 4) * 32)) % 128) + 128) % 128);
    }
  }
  straight_bar(a, 170, 30, 20);
  TextScreen s(a.end_screen);
  end_screen_common(s, "example \u00BB slides: up into view, down out of it");
}

// --- straight: a straight scroller in the layout of a classic show (17 rows, 142 columns at y 15)

void draw_straight(Art& a) {
  auto& p = a.palette;
  p[0] = {0, 0, 0};
  // Tunnel rings: a bright ring in each period of 32, cycled so that the rings fly outward.
  for (int i = 0; i < 32; ++i) {
    const double k = std::pow(0.5 + 0.5 * std::cos(2 * kPi * i / 32), 4);
    p[std::size_t(32 + i)] = mix({2, 0, 8}, {20, 50, 63}, k);
  }
  p[100] = {30, 30, 36};  // the display's frame
  p[101] = {12, 12, 16};
  a.ramp(200, 16, {63, 63, 20}, {63, 20, 0});
  p[216] = {20, 6, 0};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double d = std::hypot(x - 120, (y - 120) * 1.2);
      // A spiral: the angle adds one period of the range per turn, so it closes without a seam.
      const double ring = 1800.0 / (d + 12) + std::atan2(y - 120, x - 120) * 16 / kPi;
      a.put(x, y, 32 + ((int(std::floor(ring)) % 32) + 32) % 32);
    }
  }
  // The display window around the path, with the three panes the gaps make.
  for (int y = 10; y <= 36; ++y)
    for (int x = 166; x < kW; ++x) a.put(x, y, (y <= 11 || y >= 35 || x <= 167) ? 100 : 101);
  for (int x = 172; x < kW; ++x) {
    if ((x >= 232 && x <= 233) || (x >= 300 && x <= 303)) continue;
    a.path.push_back({x, 15});
  }
  TextScreen s(a.end_screen);
  end_screen_common(s, "example \u00BB straight: 142 columns at y 15");
}

std::string path_text(const Art& a) {
  std::string t = "[\n";
  for (std::size_t i = 0; i < a.path.size(); ++i) {
    t += (i % 8 == 0 ? "  " : " ") + std::string("[") + std::to_string(a.path[i][0]) + ", " +
         std::to_string(a.path[i][1]) + "]";
    t += i + 1 < a.path.size() ? (i % 8 == 7 ? ",\n" : ",") : "\n";
  }
  return t + "]";
}

std::string bytes_text(const std::vector<u8>& bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [&](u8 b) { return b == bytes[0]; })) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", bytes[0]);
    return buf;
  }
  std::string t = "[\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", bytes[i]);
    t += (i % 16 == 0 ? "  " : " ") + std::string(buf);
    t += i + 1 < bytes.size() ? (i % 16 == 15 ? ",\n" : ",") : "\n";
  }
  return t + "]";
}

std::vector<u8> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<u8>& bytes) {
  OutputFile out(path);
  out.stream().write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.commit();
}

void write_text(const std::string& path, const std::string& text) {
  write_all(path, std::vector<u8>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_show_art demo|tiles|slides|straight FONT.TTF DIR\n");
    return 2;
  }
  const std::string name = argv[1];
  const std::string font_path = argv[2];
  const std::string dir = argv[3];
  try {
    Art art;
    if (name == "demo") {
      draw_demo(art, read_all(font_path), font_path.substr(font_path.find_last_of('/') + 1));
    } else if (name == "tiles") {
      draw_tiles(art);
    } else if (name == "slides") {
      draw_slides(art);
    } else if (name == "straight") {
      draw_straight(art);
    } else {
      std::fprintf(stderr,
                   "make_show_art: no show named '%s'; use demo, tiles, slides or straight\n",
                   name.c_str());
      return 2;
    }
    IndexedImage picture;
    picture.width = kW;
    picture.height = kH;
    picture.pixels = art.pixels;
    for (const Rgb& c : art.palette) {
      auto six = [](double v) { return u8(std::clamp(int(std::lround(v)), 0, 63)); };
      picture.palette.push_back({dac_to_png(six(c.r)), dac_to_png(six(c.g)), dac_to_png(six(c.b))});
    }
    write_all(dir + "/picture.png", write_indexed_png(picture));
    write_all(dir + "/endscreen.bin", art.end_screen);
    write_text(dir + "/path.txt", path_text(art));
    write_text(dir + "/tile_order_in.txt", bytes_text(art.tiles_in));
    write_text(dir + "/tile_order_out.txt", bytes_text(art.tiles_out));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_show_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
