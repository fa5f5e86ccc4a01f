/*
 * Fits colours and code page 437 text to what a terminal takes. The environment and the locale
 * give a ColourDepth and a Charset; append_colour() and append_character() take these as arguments
 * and add to the caller's string, keeping no state of their own. Where the palette is limited, a
 * colour becomes its nearest entry by a weighted distance. terminal_text() sends a run of bytes
 * through append_character(), except for a few control characters that keep their effect.
 */
#include "host/terminal_style.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "screen/cp437_font.h"

namespace sp {
namespace {

bool set_and_not_empty(const char* value) {
  return value != nullptr && value[0] != '\0';
}

struct Rgb {
  int r, g, b;
};

// Takes 0xRRGGBB and ignores the top byte: 0xAA5500 gives 170, 85, 0.
Rgb rgb_of(u32 rgb) {
  return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

// The square of the distance; no root is needed, as results are only compared with each other. The
// largest, black to white, is 9 * 255 * 255 = 585225, well within an int.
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

// The strict comparison leaves a tie with the lower index. The result is in SGR order, which
// append_colour() relies on.
int nearest_of_16(Rgb c) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(c, kAnsi16[i]) < distance(c, kAnsi16[best])) best = i;
  }
  return best;
}

// The 256-colour palette's cube (16 to 231) and grey ramp (232 to 255).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Gives an index into kCubeLevels, not the level itself. The steps are uneven, so it searches: 115
// lies 20 from both 95 and 135 and stays with the lower, index 1.
int nearest_cube_level(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) best = i;
  }
  return best;
}

// Tries the nearest cube colour and the nearest grey, and keeps the closer; a tie goes to the
// cube. For 100, 100, 100 the cube offers 95 (distance 225) and the ramp 98 (distance 36), so the
// result is 232 + 9 = 241.
int nearest_of_256(Rgb c) {
  const int r = nearest_cube_level(c.r), g = nearest_cube_level(c.g), b = nearest_cube_level(c.b);
  const Rgb cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  // The ramp runs from 8 to 238 in steps of 10; + 5 rounds to the nearest step, and the clamp
  // holds black and white within its 24 entries.
  const int grey_step = std::clamp(((c.r + c.g + c.b) / 3 - 8 + 5) / 10, 0, 23);
  const int level = 8 + 10 * grey_step;
  const Rgb grey{level, level, level};
  return distance(c, grey) < distance(c, cube) ? 232 + grey_step : 16 + 36 * r + 6 * g + b;
}

// ASCII stand-ins for code page 437's characters 01h to 1Fh and 7Fh to FFh.
constexpr char kAsciiLow[] = "oo*****#o#*****><|!PS-|^v><L-^v";
constexpr char kAsciiHigh[] =
    "#"                  // 7F
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/=o..vn2# ";  // F0

// Each literal ends in a NUL, hence the + 1: 31 characters for the low table, 129 for the high
// one. A character lost or added in an edit stops the build.
static_assert(sizeof kAsciiLow == 0x1F + 1 && sizeof kAsciiHigh == 0x81 + 1);

// The tables start at 01h and 7Fh, hence the offsets: C4h reads kAsciiHigh[69], the '-' in row C0.
// Code 0 has no entry and becomes a space.
char ascii_of(u8 code) {
  if (code == 0) return ' ';
  if (code < 0x20) return kAsciiLow[code - 1];
  if (code < 0x7F) return static_cast<char>(code);
  return kAsciiHigh[code - 0x7F];
}

}  // namespace

ColourDepth colour_depth(const char* no_color, const char* colorterm, const char* term,
                         bool picture) {
  if (!picture && set_and_not_empty(no_color)) return ColourDepth::kNone;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::kTrueColour;
  }
  // A substring is enough here, so "xterm-256color" and "screen-256color" both match, while
  // COLORTERM must match exactly.
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourDepth::k256;
  return ColourDepth::k16;
}

ColourDepth colour_depth_from_environment(bool picture) {
  return colour_depth(std::getenv("NO_COLOR"), std::getenv("COLORTERM"), std::getenv("TERM"),
                      picture);
}

Charset charset_of(const std::string& codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (name == "UTF8") return Charset::kUtf8;
  if (name == "IBM437" || name == "CP437" || name == "437") return Charset::kCp437;
  return Charset::kAscii;
}

Charset charset_from_locale() {
  // The environment's character set, without changing the program's own locale for long.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Must be a copy made before the locale is switched: setlocale() may reuse the storage it
  // returned.
  const std::string saved = current != nullptr ? current : "C";
  std::setlocale(LC_CTYPE, "");
  const Charset charset = charset_of(nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

void append_colour(std::string& out, ColourDepth depth, bool background, u32 rgb) {
  const Rgb c = rgb_of(rgb);
  switch (depth) {
    case ColourDepth::kNone:
      return;
    case ColourDepth::kTrueColour:
      out += background ? "\x1b[48;2;" : "\x1b[38;2;";
      out += std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
      return;
    case ColourDepth::k256:
      out += background ? "\x1b[48;5;" : "\x1b[38;5;";
      out += std::to_string(nearest_of_256(c)) + "m";
      return;
    case ColourDepth::k16: {
      const int index = nearest_of_16(c);
      // Bright colours have their own SGR range, 60 higher: index 9 gives 90 + 1 = 91 for the
      // foreground and 100 + 1 = 101 for the background.
      const int base = (background ? 40 : 30) + (index >= 8 ? 60 : 0);
      out += "\x1b[" + std::to_string(base + index % 8) + "m";
      return;
    }
  }
}

void append_character(std::string& out, Charset charset, u8 code) {
  switch (charset) {
    case Charset::kUtf8:
      out += cp437_to_utf8(code);
      return;
    case Charset::kCp437:
      out += static_cast<char>(code);
      return;
    case Charset::kAscii:
      out += ascii_of(code);
      return;
  }
}

std::string terminal_text(std::span<const u8> dos_bytes, Charset charset) {
  std::string out;
  for (u8 byte : dos_bytes) {
    // These five, with 7 the bell, act on the terminal as they did under DOS. Other codes below
    // 20h are drawn as characters: in ASCII, 1Bh comes out as '<' and starts no escape sequence.
    if (byte == '\r' || byte == '\n' || byte == '\t' || byte == '\b' || byte == 7) {
      out += static_cast<char>(byte);
    } else {
      append_character(out, charset, byte);
    }
  }
  return out;
}

}  // namespace sp
