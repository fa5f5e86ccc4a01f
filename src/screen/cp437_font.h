// The compiled-in code page 437 text font, and code page 437 as Unicode, shared by every host
// and export that shows the text screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/compose.h"

namespace sp {

// 8 × 16 glyphs of the VGA console fonts (see cp437_font.LICENSE beside this file).
const TextFont& cp437_font();

// The character a code page 437 cell shows: 01h-1Fh and 7Fh are the graphic symbols of the
// screen, 00h and FFh a blank.
char32_t cp437_to_unicode(u8 code);

// The same character as UTF-8.
std::string cp437_to_utf8(u8 code);

// The code page 437 byte of a character (U+00A0, no-break space, is FFh), or -1 for one that
// code page 437 does not have. ' ' is 20h, never 00h.
int cp437_from_unicode(char32_t c);

void append_utf8(std::string& out, char32_t c);

// UTF-8 text as code page 437 bytes, one a character: a character that code page 437 lacks, and
// each byte that starts no UTF-8 character, as `missing`.
std::vector<u8> utf8_to_cp437(std::string_view text, u8 missing = '?');

}  // namespace sp
