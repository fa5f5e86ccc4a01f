// The text screen as terminal text, for what stays on the terminal after a show: each cell's
// character from code page 437 as Unicode, in its attribute's colours (24-bit).
#pragma once

#include <span>
#include <string>

#include "pc/types.h"

namespace sp {

// The 25 rows of an 80 × 25 text screen (cut to `columns`), each begun at column 0 and ended
// with the colours reset; then the cursor is moved up to `cursor_row`, `cursor_column` of the
// rows written, where the program's console left it.
std::string text_screen_as_text(std::span<const u8> text_screen, std::span<const u8, 768> dac,
                                int columns, int cursor_row, int cursor_column);

}  // namespace sp
