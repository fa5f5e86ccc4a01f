// Code page 437, the character set of the text mode, as Unicode: for showing text-mode cells as
// terminal text.
#pragma once

#include <string>

#include "pc/types.h"

namespace sp {

// The Unicode character that code page 437 shows for `code` (00h and FFh as spaces).
char32_t cp437_to_unicode(u8 code);

// Appends `c` as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace sp
