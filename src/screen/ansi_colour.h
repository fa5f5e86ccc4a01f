// 24-bit colour in a terminal: the escape sequence that sets the foreground or the background.
#pragma once

#include <string>

#include "pc/types.h"

namespace sp {

// Appends ESC [ 38;2;R;G;B m (foreground) or ESC [ 48;2;R;G;B m (background) for 0x..RRGGBB.
void append_ansi_colour(std::string& out, bool background, u32 rgb);

}  // namespace sp
