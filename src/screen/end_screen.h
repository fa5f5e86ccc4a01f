// The final text screen for a terminal: what a real-time host prints when the show has ended.
#pragma once

#include <span>
#include <string>

#include "pc/types.h"

namespace sp {

// The 80 × 25 text screen as UTF-8 text in 24-bit colour (ANSI escape codes): each cell's code
// page 437 character in its attribute's colours, row by row (cut to `columns` for a narrow
// terminal), the colours reset and CR LF at the end of every row, so that it reads right in raw
// mode too; then the cursor moved back up to (cursor_row, cursor_column) of the screen.
std::string ansi_text_screen(std::span<const u8> text_screen, std::span<const u8, 768> dac,
                             int cursor_row, int cursor_column, int columns = 80);

}  // namespace sp
