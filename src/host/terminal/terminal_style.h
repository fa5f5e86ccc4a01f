// What the user's terminal takes, read from the environment as terminal programs read it: how
// many colours (NO_COLOR, COLORTERM, TERM) and which characters (the locale's character set).
#pragma once

#include <string>

#include "screen/ansi_colour.h"
#include "screen/terminal_text.h"

namespace sp {

// NO_COLOR set and not empty gives kNone (unless `picture`: the terminal host's picture is made
// of colour and keeps it); COLORTERM truecolor or 24bit gives kTrueColour; a TERM naming 256color
// gives k256; any other terminal k16. Null pointers are unset variables.
ColourDepth colour_depth(const char* no_color, const char* colorterm, const char* term,
                         bool picture = false);
ColourDepth colour_depth_from_environment(bool picture = false);

// The character set of a locale's codeset name (nl_langinfo(CODESET)): UTF-8, code page 437, or
// anything else, which gets ASCII.
Charset charset_of(const std::string& codeset);
Charset charset_from_locale();  // the LC_CTYPE of the environment

// Both, from the environment.
TerminalStyle terminal_style_from_environment(bool picture = false);

}  // namespace sp
