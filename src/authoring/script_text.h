// The text form of show bytes: the script language of script.txt, and the plain texts of
// show.toml (identification and exit text).
//
// A script is UTF-8. Each printable ASCII character is its own byte (a glyph code); any other
// character stands for its code page 437 byte; commands in braces stand for control codes:
// {speed+} {speed-} {pause N} {cycle FIRST END DELAY} {restore} {drop} {copy FIRST END DEST}
// {restart}, {xNN} for any byte and {{ for a brace. Line breaks are not part of the script.
// A plain text knows only characters, {xNN} and {{.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace sp::authoring {

// Where a byte came from in a text file (1-based; column in characters).
struct SourcePos {
  int line = 1;
  int column = 1;
};

// A mistake in a text, at a place: what() is "FILE:LINE:COLUMN: what is wrong".
class TextError : public std::runtime_error {
 public:
  TextError(std::string file, SourcePos pos, std::string message);
  const std::string& file() const { return file_; }
  SourcePos pos() const { return pos_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  SourcePos pos_;
  std::string message_;
};

struct CompiledScript {
  std::vector<u8> bytes;
  std::vector<SourcePos> positions;  // one per byte: the command or character it came from
};

// The glyph code that {pause N} repeats: its glyphs are staged at speed 0 and never shown.
inline constexpr u8 kPauseFiller = 0x20;

// Compiles script.txt. `speed` is the show's scroll_speed at byte 0: {pause N} goes down from
// the speed at its place, which the SPEED_UP and SLOW_DOWN codes before it have set. Throws
// TextError naming `file`. The length is not limited here.
CompiledScript compile_script(std::string_view text, const std::string& file, u16 speed);

// Writes script bytes as script.txt text: printable ASCII as itself, a glyph code from 80h up as
// its code page 437 character, control codes as commands ({pause N} where the bytes are exactly
// what it compiles to), every other byte (and a parameter byte) as {xNN}, and
// a line break after each {restart} and between words of long lines. Trailing zero bytes are
// left out (the builder fills the script with zeros). compile_script gives back the bytes.
std::string decompile_script(std::span<const u8> bytes, u16 speed);

// A plain text: characters, {xNN} and {{ only; `origin` places the text's first character
// in its file for messages. format_plain_text writes a byte from 80h up as its code page 437
// character, a control code as {xNN}.
std::vector<u8> parse_plain_text(std::string_view text, const std::string& file, SourcePos origin);
std::string format_plain_text(std::span<const u8> bytes);

// The UTF-8 character that starts at `text[i]`: its code and its length in bytes, or length 0
// where the bytes there are not one (a stray or cut-short byte, an overlong form, a surrogate,
// a code past U+10FFFF).
struct Utf8Char {
  char32_t c = 0;
  std::size_t length = 0;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t i);

}  // namespace sp::authoring
