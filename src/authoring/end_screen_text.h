// The end screen as text: ANSI art (endscreen.ans: code page 437 bytes with SGR colour codes,
// 80 columns, the form of the text screens of the scene) and plain UTF-8 text (endscreen.txt,
// one line a row, in one attribute), besides the 4,000 bytes of endscreen.bin.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace sp::authoring {

// The 80 × 25 cells (character, attribute) as ANSI art: each row's cells up to its last one
// that is not a blank (20h in attribute 07h), a colour code wherever the attribute changes,
// CR LF between rows. Bytes that ANSI art cannot carry (0Ah, 0Dh, 1Ah, 1Bh) are written as
// they are: read_ansi_screen then does not give the cells back, and extract keeps the .bin.
std::string write_ansi_screen(std::span<const u8> cells);

// Reads ANSI art back to 4,000 bytes: SGR codes (ESC [ ... m: 0, 1, 5, 22, 25, 30-37, 39,
// 40-47, 49) set the attribute, CR and LF move the cursor, any other byte is a character
// (after the 80th column the next one goes on the next row); a 1Ah ends the text (a SAUCE
// record may follow). Cells not written are blanks in attribute 07h. Throws TextError naming
// `file` and the line and column for anything else, or text past row 25.
std::vector<u8> read_ansi_screen(std::string_view bytes, const std::string& file);

// Reads UTF-8 text to 4,000 bytes: line N is row N, each character its code page 437 byte, in
// `attribute`; the rest of the screen is blanks in that attribute. Throws TextError naming
// `file`, the line and the column for a character with no code page 437 byte, a control
// character, a line past 80 characters or past row 25.
std::vector<u8> read_text_screen(std::string_view text, const std::string& file, u8 attribute);

}  // namespace sp::authoring
