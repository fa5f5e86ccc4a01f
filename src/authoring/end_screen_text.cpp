#include "authoring/end_screen_text.h"

#include <algorithm>

#include "authoring/script_text.h"
#include "pc/machine.h"
#include "screen/cp437_font.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

constexpr int kColumns = machine::kTextColumns;
constexpr int kRows = machine::kTextRows;
constexpr u8 kBlank = 0x20;
constexpr u8 kDefaultAttribute = 0x07;

// VGA colour numbers (blue 1, green 2, red 4) and ANSI's (red 1, green 2, blue 4) swap bits 0, 2.
constexpr int swap_red_blue(int c) {
  return (c & 2) | (c & 1) << 2 | (c & 4) >> 2;
}

std::string sgr(u8 attribute) {
  std::string s = "\x1b[0";
  if (attribute & 0x08) s += ";1";
  if (attribute & 0x80) s += ";5";
  s += ";3" + std::to_string(swap_red_blue(attribute & 7));
  s += ";4" + std::to_string(swap_red_blue(attribute >> 4 & 7)) + "m";
  return s;
}

std::vector<u8> blank_screen(u8 attribute) {
  std::vector<u8> cells(std::size_t(kColumns * kRows) * 2);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = kBlank;
    cells[i + 1] = attribute;
  }
  return cells;
}

}  // namespace

std::string write_ansi_screen(std::span<const u8> cells) {
  std::string out;
  int current = -1;
  for (int row = 0; row < kRows; ++row) {
    const u8* r = &cells[std::size_t(row * kColumns) * 2];
    int end = kColumns;
    while (end > 0 && r[(end - 1) * 2] == kBlank && r[(end - 1) * 2 + 1] == kDefaultAttribute) {
      --end;
    }
    for (int col = 0; col < end; ++col) {
      const u8 attribute = r[col * 2 + 1];
      if (attribute != current) {
        out += sgr(attribute);
        current = attribute;
      }
      out += static_cast<char>(r[col * 2]);
    }
    if (row + 1 < kRows) out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

namespace {

// The art of a file, without what follows its text: a SAUCE record (128 bytes starting with
// "SAUCE", and the comment block "COMNT" before it), or anything after an end-of-file mark 1Ah.
std::string_view art_of(std::string_view bytes) {
  if (bytes.size() >= 128 && bytes.substr(bytes.size() - 128, 5) == "SAUCE") {
    const std::size_t comments = static_cast<unsigned char>(bytes[bytes.size() - 128 + 104]);
    std::size_t end = bytes.size() - 128;
    const std::size_t block = 5 + 64 * comments;
    if (comments > 0 && end >= block && bytes.substr(end - block, 5) == "COMNT") end -= block;
    bytes = bytes.substr(0, end);
  }
  return bytes.substr(0, std::min(bytes.find('\x1A'), bytes.size()));
}

// One character of the art and whether it is the control byte it holds (CR, LF, ESC) rather
// than a character for a cell.
struct ArtChar {
  u8 byte = 0;
  bool control = false;
};

// The art as editors write it today (UTF-8, where the file is valid UTF-8 and every character it
// holds is one of code page 437's) or as the scene wrote it (code page 437 bytes): box art such
// as the bytes C4 B3 is valid UTF-8 too ("ĳ"), but not of code page 437's characters.
std::vector<ArtChar> decode_art(std::string_view art) {
  std::vector<ArtChar> chars;
  bool utf8 = false;
  for (std::size_t i = 0; i < art.size();) {
    const Utf8Char u = utf8_char_at(art, i);
    if (u.length == 0 || (u.c >= 0x80 && cp437_from_unicode(u.c) < 0)) {
      utf8 = false;
      break;
    }
    utf8 |= u.c >= 0x80;
    i += u.length;
  }
  for (std::size_t i = 0; i < art.size();) {
    const auto b = static_cast<u8>(art[i]);
    if (utf8 && b >= 0x80) {
      const Utf8Char u = utf8_char_at(art, i);
      chars.push_back({static_cast<u8>(cp437_from_unicode(u.c)), false});
      i += u.length;
      continue;
    }
    chars.push_back({b, b == '\r' || b == '\n' || b == 0x1B});
    ++i;
  }
  return chars;
}

// Applies the parameters of one SGR code (ESC [ params m) to `attribute`.
void apply_sgr(std::string_view params, u8& attribute, const std::string& file, SourcePos pos) {
  std::size_t at = 0;
  do {
    const std::size_t semi = params.find(';', at);
    const std::string_view p = params.substr(at, semi == std::string_view::npos ? semi : semi - at);
    // A code of more digits than any SGR code has is one of no meaning here (9999 stands for it).
    const int n = p.empty() ? 0 : p.size() > 4 ? 9999 : std::stoi(std::string(p));
    if (n == 0) {
      attribute = kDefaultAttribute;
    } else if (n == 1) {
      attribute |= 0x08;
    } else if (n == 5) {
      attribute |= 0x80;
    } else if (n == 22) {
      attribute &= 0xF7;
    } else if (n == 25) {
      attribute &= 0x7F;
    } else if (n >= 30 && n <= 37) {
      attribute = u8((attribute & 0xF8) | swap_red_blue(n - 30));
    } else if (n == 39) {
      attribute = u8((attribute & 0xF8) | 7);
    } else if (n >= 40 && n <= 47) {
      attribute = u8((attribute & 0x8F) | swap_red_blue(n - 40) << 4);
    } else if (n == 49) {
      attribute &= 0x8F;
    } else {
      throw TextError(file, pos,
                      "colour code " + std::to_string(n) +
                          " is not one of 0, 1, 5, 22, 25, 30-37, 39, 40-47, 49");
    }
    at = semi == std::string_view::npos ? params.size() + 1 : semi + 1;
  } while (at <= params.size());
}

}  // namespace

std::vector<u8> read_ansi_screen(std::string_view bytes, const std::string& file) {
  const std::vector<ArtChar> chars = decode_art(art_of(bytes));
  std::vector<u8> cells = blank_screen(kDefaultAttribute);
  u8 attribute = kDefaultAttribute;
  int row = 0, col = 0;
  SourcePos pos;  // in the file: lines end at LF, columns count characters
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const ArtChar c = chars[i];
    if (c.control && c.byte == '\r') {
      col = 0;
      ++pos.column;
      continue;
    }
    if (c.control && c.byte == '\n') {  // CR LF or LF alone: the next row, from its start
      ++row;
      col = 0;
      ++pos.line;
      pos.column = 1;
      continue;
    }
    if (c.control) {  // ESC
      if (i + 1 >= chars.size() || chars[i + 1].byte != '[') {
        throw TextError(file, pos, "an escape that is not a colour code (ESC [ ... m)");
      }
      std::string params;
      std::size_t j = i + 2;
      for (; j < chars.size() &&
             ((chars[j].byte >= '0' && chars[j].byte <= '9') || chars[j].byte == ';');
           ++j) {
        params += static_cast<char>(chars[j].byte);
      }
      if (j >= chars.size() || chars[j].byte != 'm') {
        throw TextError(file, pos,
                        "an escape sequence other than a colour code (ESC [ ... m); the end "
                        "screen holds characters and colours only");
      }
      apply_sgr(params, attribute, file, pos);
      pos.column += int(j - i + 1);
      i = j;
      continue;
    }
    if (col == kColumns) {  // the cursor waits at the edge; a character goes on the next row
      col = 0;
      ++row;
    }
    if (row >= kRows) {
      throw TextError(file, pos, "text past row 25; the end screen is 80 × 25 characters");
    }
    cells[std::size_t(row * kColumns + col) * 2] = c.byte;
    cells[std::size_t(row * kColumns + col) * 2 + 1] = attribute;
    ++col;
    ++pos.column;
  }
  return cells;
}

std::vector<u8> read_text_screen(std::string_view text, const std::string& file, u8 attribute) {
  std::vector<u8> cells = blank_screen(attribute);
  // The script language's reader gives the characters with their places; a text is plain.
  std::size_t start = 0;
  int row = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (row >= kRows && !line.empty()) {
      throw TextError(file, {row + 1, 1}, "text past row 25; the end screen is 80 × 25 characters");
    }
    int col = 0;
    for (std::size_t i = 0; i < line.size();) {
      const SourcePos pos{row + 1, col + 1};
      const Utf8Char u = utf8_char_at(line, i);
      if (u.length == 0) throw TextError(file, pos, "not UTF-8 here");
      const char32_t c = u.c;
      i += u.length;
      if (c < 0x20 || c == 0x7F) {
        throw TextError(file, pos,
                        "control character U+" + hex(c, 4) + " has no place on the end screen");
      }
      const int b = cp437_from_unicode(c);
      if (b < 0) {
        std::string shown;
        append_utf8(shown, c);
        throw TextError(file, pos,
                        "character U+" + hex(c, 4) + " '" + shown +
                            "' is not one of code page 437's, the end screen's characters: no "
                            "end screen can show it");
      }
      if (col >= kColumns) {
        throw TextError(file, pos, "the line is longer than the screen's 80 columns");
      }
      cells[std::size_t(row * kColumns + col) * 2] = static_cast<u8>(b);
      ++col;
    }
    ++row;
    start = end + 1;
  }
  return cells;
}

}  // namespace sp::authoring
