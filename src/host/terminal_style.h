// What the user's terminal takes, from the environment as terminal programs read it: how many
// colours (NO_COLOR, COLORTERM, TERM) and which characters (the locale's character set), and the
// text written for it.
#pragma once

#include <span>
#include <string>

#include "pc/types.h"

namespace sp {

enum class ColourDepth { kNone, k16, k256, kTrueColour };
enum class Charset { kUtf8, kCp437, kAscii };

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

// Appends the escape sequence that sets the foreground (or background) to the colour nearest
// 0x..RRGGBB at that depth: the 6 × 6 × 6 cube and grey ramp of 256-colour terminals, the 16
// standard colours; nothing at kNone.
void append_colour(std::string& out, ColourDepth depth, bool background, u32 rgb);

// Appends one code page 437 character as the character set writes it: UTF-8, the byte itself, or
// the nearest ASCII character (line drawing as + - | =, shades and blocks as #, accented letters
// as their base letter).
void append_character(std::string& out, Charset charset, u8 code);

// The bytes of a DOS text (the exit text) for a terminal of that character set: each byte as a
// code page 437 character, except CR, LF, TAB, BS and BEL, which stay control characters.
std::string terminal_text(std::span<const u8> dos_bytes, Charset charset);

}  // namespace sp
