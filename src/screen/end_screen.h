// The final text screen for a terminal: what a real-time host prints when the show has ended.
#pragma once

#include <span>
#include <string>

#include "pc/types.h"
#include "screen/terminal_text.h"

namespace sp {

// The 80 × 25 text screen as terminal text (ANSI escape codes): each cell's code page 437
// character in its attribute's colours, row by row (cut to `columns` for a narrow terminal), the
// colours reset and CR LF at the end of every row, so that it reads right in raw mode too; then
// the cursor moved back up to (cursor_row, cursor_column) of the screen. The style gives the
// colours (none at all for NO_COLOR) and the characters (UTF-8 by default).
std::string ansi_text_screen(std::span<const u8> text_screen, std::span<const u8, 768> dac,
                             int cursor_row, int cursor_column, int columns = 80,
                             TerminalStyle style = {});

}  // namespace sp
