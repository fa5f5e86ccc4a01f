/*
 * Writes the 80 × 25 text screen as one string of characters and escape sequences. Colours come
 * from the DAC through the attribute registers, and a colour sequence is added where a cell's
 * attribute differs from the one before. Cursor movements at the end are relative, so the screen
 * may start at any row of the terminal.
 */
#include "screen/end_screen.h"

#include <algorithm>
#include <array>

#include "screen/ansi_colour.h"
#include "screen/compose.h"

namespace sp {

std::string ansi_text_screen(std::span<const u8> text_screen, std::span<const u8, 768> dac,
                             int cursor_row, int cursor_column, int columns, TerminalStyle style) {
  const int shown = std::clamp(columns, 1, 80);
  cursor_row = std::clamp(cursor_row, 0, 24);
  cursor_column = std::clamp(cursor_column, 0, shown - 1);
  std::array<u32, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = dac_colour(dac, kAttributeRegisters[i]);
  std::string out;
  for (int row = 0; row < 25; ++row) {
    // No attribute matches -1, so every row sets both colours again after the reset that ended the
    // row above.
    int foreground = -1;
    int background = -1;
    for (int column = 0; column < shown; ++column) {
      // Rows stay 80 cells apart even when fewer columns are shown; a cell is its character, then
      // its attribute.
      const std::size_t cell = static_cast<std::size_t>(row * 80 + column) * 2;
      const u8 attribute = text_screen[cell + 1];
      if ((attribute & 0x0F) != foreground) {
        foreground = attribute & 0x0F;
        append_ansi_colour(out, false, colours[foreground], style.colours);
      }
      if ((attribute >> 4) != background) {
        background = attribute >> 4;
        append_ansi_colour(out, true, colours[background], style.colours);
      }
      append_character(out, style.charset, text_screen[cell]);
    }
    if (style.colours != ColourDepth::kNone) out += "\x1b[0m";
    // None after the last row, where it would move the cursor below the screen.
    if (row < 24) out += "\r\n";
  }
  // The terminal's cursor is on the last row now; DOS left it at (cursor_row, cursor_column).
  if (cursor_row < 24) out += "\x1b[" + std::to_string(24 - cursor_row) + "A";
  out += "\r";
  // Left out for column 0, since terminals take a count of 0 as 1.
  if (cursor_column > 0) out += "\x1b[" + std::to_string(cursor_column) + "C";
  return out;
}

}  // namespace sp
