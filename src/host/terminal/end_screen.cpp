/*
 * Rewrites character and attribute pairs as UTF-8 text with 24-bit colour sequences.
 * text_screen_as_text walks the rows, sends a colour through append_sgr where it changes, and at
 * the end moves the cursor by relative steps, since the row where the text began on the terminal
 * is not known.
 */
#include "host/terminal/end_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "display/compose.h"
#include "host/terminal/cp437_unicode.h"

namespace sp {
namespace {

// The DAC registers of the 16 attribute colours, as the text mode's mode set leaves them.
constexpr std::array<u8, 16> kAttributeRegisters = {0,  1,  2,  3,  4,  5,  20, 7,
                                                    56, 57, 58, 59, 60, 61, 62, 63};

// The longest sequence, with three values of 255, has 19 characters and fits the buffer.
void append_sgr(std::string& out, const char* kind, u32 argb) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "\x1b[%s;2;%u;%u;%um", kind,
                              (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string text_screen_as_text(std::span<const u8> text_screen, std::span<const u8, 768> dac,
                                int columns, int cursor_row, int cursor_column) {
  constexpr int kColumns = 80, kRows = 25;
  const int shown = std::clamp(columns, 1, kColumns);
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    out += '\r';
    // No attribute matches -1, so the first cell of a row sends both colours again after the reset
    // that ended the row before.
    int fg = -1, bg = -1;
    for (int column = 0; column < shown; ++column) {
      // The stride is the full 80 columns even when fewer are shown: row 1 begins at byte 160.
      const std::size_t cell = static_cast<std::size_t>(row * kColumns + column) * 2;
      // A short buffer ends the row early, but the line ends still follow, so the count of rows
      // below holds.
      if (cell + 1 >= text_screen.size()) break;
      const u8 character = text_screen[cell];
      const u8 attribute = text_screen[cell + 1];
      if ((attribute & 0x0F) != fg) {
        fg = attribute & 0x0F;
        append_sgr(out, "38", dac_colour(dac, kAttributeRegisters[fg]));
      }
      // The whole upper half is taken as background, bit 7 included: 1Fh is colour 15 on colour 1.
      if ((attribute >> 4) != bg) {
        bg = attribute >> 4;
        append_sgr(out, "48", dac_colour(dac, kAttributeRegisters[bg]));
      }
      append_utf8(out, cp437_to_unicode(character));
    }
    out += "\x1b[0m";
    if (row + 1 < kRows) out += "\r\n";
  }
  // The cursor is on the last row written; move it to where the console left its own.
  out += '\r';
  const int up = kRows - 1 - std::clamp(cursor_row, 0, kRows - 1);
  if (up > 0) out += "\x1b[" + std::to_string(up) + "A";
  const int right = std::clamp(cursor_column, 0, shown - 1);
  // Zero is skipped because terminals take a count of 0 as 1.
  if (right > 0) out += "\x1b[" + std::to_string(right) + "C";
  return out;
}

}  // namespace sp
