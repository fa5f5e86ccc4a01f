/*
 * Maps a code page 437 byte to its Unicode character, with tables for the codes where the two
 * differ from ASCII, and encodes a character as one to four bytes of UTF-8.
 */
#include "host/terminal/cp437_unicode.h"

#include <string_view>

namespace sp {
namespace {

// 00h-1Fh: the symbols the text mode shows for the control codes (00h blank).
constexpr std::u32string_view kLow = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
// 80h-FFh (FFh, the non-breaking space, as a space).
constexpr std::u32string_view kHigh =
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
// cp437_to_unicode indexes both tables without a bounds check, so a lost or doubled character has
// to fail the build.
static_assert(kLow.size() == 32 && kHigh.size() == 128);

}  // namespace

char32_t cp437_to_unicode(u8 code) {
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return U'⌂';
  if (code < 0x80) return code;
  return kHigh[code - 0x80];
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // The upper bits go into the lead byte and six into each byte after it: U+2588, the full
    // block, becomes E2h 96h 88h.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace sp
