// Text for a terminal in the character set its locale takes: UTF-8, code page 437 itself, or
// ASCII stand-ins, so that a show's code page 437 characters never turn into mojibake.
#pragma once

#include <span>
#include <string>

#include "pc/types.h"
#include "screen/ansi_colour.h"

namespace sp {

enum class Charset { kUtf8, kCp437, kAscii };

// What a terminal takes: its colours and its characters.
struct TerminalStyle {
  ColourDepth colours = ColourDepth::kTrueColour;
  Charset charset = Charset::kUtf8;
};

// Appends one code page 437 character as the character set writes it: UTF-8, the byte itself, or
// the nearest ASCII character (line drawing as + - | =, shades and blocks as #, accented letters
// as their base letter).
void append_character(std::string& out, Charset charset, u8 code);

// The bytes of a DOS text (the exit text) for a terminal of that character set: each byte as a
// code page 437 character, except CR, LF, TAB, BS and BEL, which stay control characters.
std::string terminal_text(std::span<const u8> dos_bytes, Charset charset);

}  // namespace sp
