#include "authoring/script_text.h"

#include "screen/cp437_font.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "show/script_code.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

// A character of a text and its place in the file.
struct Char {
  char32_t c = 0;
  SourcePos pos;
};

std::string describe(char32_t c);

// Decodes UTF-8, tracking lines and columns; overlong forms and surrogates are refused; a
// byte-order mark at the start is skipped.
std::vector<Char> decode(std::string_view text, const std::string& file, SourcePos pos) {
  std::vector<Char> out;
  std::size_t i = 0;
  // The mark is skipped without moving `pos`, so the first real character keeps the place that the
  // caller gave.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      c = b0 & 0x07;
    } else {
      throw TextError(file, pos, "not UTF-8: byte 0x" + hex(b0, 2) + " cannot start a character");
    }
    // Checks each following byte before reading it. Once this loop ends, `text[i]` to `text[i +
    // extra]` all exist, which the overlong message below relies on.
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        throw TextError(
            file, pos,
            "not UTF-8: the character that starts with byte 0x" + hex(b0, 2) + " is cut short");
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // The least code that needs `extra` following bytes. C0 AF decodes to 2Fh, below the 80h of a
    // two-byte form, so it is refused; otherwise one character could be spelt in several ways.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra]) {
      std::string bytes;
      for (int k = 0; k <= extra; ++k) {
        if (k) bytes += ' ';
        bytes += hex(static_cast<unsigned char>(text[i + k]), 2);
      }
      throw TextError(file, pos,
                      "not UTF-8: bytes " + bytes + " are an overlong form of " + describe(c) +
                          "; write the character as itself");
    }
    // The bit patterns reach further than Unicode does: F4 90 80 80 passes the lead byte test and
    // decodes to 110000h.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      throw TextError(file, pos,
                      "not UTF-8: the character that starts with byte 0x" + hex(b0, 2) +
                          " is no Unicode character (U+" + hex(c, 4) + ")");
    }
    i += 1 + extra;
    out.push_back({c, pos});
    // The place moves only after the character is stored, so a line feed belongs to the line that
    // it ends. A carriage return takes no column, so LF and CRLF files report the same places.
    if (c == U'\n') {
      ++pos.line;
      pos.column = 1;
    } else if (c != U'\r') {
      ++pos.column;
    }
  }
  return out;
}

// Names a character for a message, as U+0041 'A'. A control character gets its code alone, since
// printing it would disturb the message.
std::string describe(char32_t c) {
  std::string s = "U+" + hex(c, 4);
  if (c >= 0x20 && c != 0x7F) {
    s += " '";
    append_utf8(s, c);
    s += "'";
  }
  return s;
}

// Tracks the speed and the parameter bytes along the script as the player reads it.
struct Reader {
  // Wraps as 16 bits do: SLOW_DOWN at speed 0 gives 65,535, which compile_script has to expect in
  // {pause N}.
  u16 speed = 0;
  int parameters_pending = 0;

  bool at_code() const { return parameters_pending == 0; }
  // Pending parameters are tested first: a parameter byte that happens to equal SPEED_UP must not
  // change the speed. Bytes have to be fed one at a time and in script order, with none left out.
  void feed(u8 b) {
    if (parameters_pending > 0) {
      --parameters_pending;
    } else if (b == u8(ScriptCode::SPEED_UP)) {
      ++speed;
    } else if (b == u8(ScriptCode::SLOW_DOWN)) {
      --speed;
    } else {
      parameters_pending = parameter_count(b);
    }
  }
};

struct Word {
  std::string text;
  SourcePos pos;
};

// Takes decimal, or hexadecimal after 0x: "0x1F" gives 31. The prefix is stepped over by hand
// because std::from_chars does not accept it. The whole word must be used up, so "12a", a bare
// "0x" and a number too large for a long all return false. A minus sign is accepted here; the
// range check in numbers() deals with it.
bool parse_number(const Word& w, long& value) {
  const std::string& s = w.text;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  const auto [ptr, ec] = std::from_chars(begin, end, value, base);
  return ec == std::errc() && ptr == end && begin != end;
}

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// {xNN}: the byte, or -1 if the word is not of that form.
int escape_byte(const std::string& word) {
  // Exactly two digits are asked for: "x9F" gives 9 * 16 + 15 = 159, while "x9" and "x123" give
  // -1, which compile_script reports as not being a byte.
  if (word.size() != 3 || (word[0] != 'x' && word[0] != 'X')) return -1;
  const int hi = hex_digit(static_cast<unsigned char>(word[1]));
  const int lo = hex_digit(static_cast<unsigned char>(word[2]));
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The script language's form of a control code, as an author writes it.
const char* command_of(u8 code) {
  switch (static_cast<ScriptCode>(code)) {
    case ScriptCode::RESTART:
      return "{restart}";
    case ScriptCode::SPEED_UP:
      return "{speed+}";
    case ScriptCode::SLOW_DOWN:
      return "{speed-}";
    case ScriptCode::CYCLE_ADD:
      return "{cycle FIRST END DELAY}";
    case ScriptCode::CYCLE_RESTORE:
      return "{restore}";
    case ScriptCode::CYCLE_DROP:
      return "{drop}";
    case ScriptCode::PALETTE_COPY:
      return "{copy FIRST END DEST}";
  }
  return "";
}

// "{cycle}" of "{cycle FIRST END DELAY}".
std::string command_word(const std::string& command) {
  // Cuts at the first space and closes the brace again; a command without arguments, such as
  // "{restart}", comes back whole.
  const std::size_t space = command.find(' ');
  return space == std::string::npos ? command : command.substr(0, space) + "}";
}

constexpr const char* kCommandList =
    "speed+, speed-, pause N, cycle FIRST END DELAY, restore, drop, copy FIRST END DEST, "
    "restart, xNN (any byte), and {{ for a brace";

// Splits the inside of a brace command into words; `chars[i]` is the '{'. Returns the index
// of the closing '}'.
std::size_t read_command(const std::vector<Char>& chars, std::size_t i, const std::string& file,
                         std::vector<Word>& words) {
  // Kept for the errors: an unclosed brace is reported where it opens, not where the search gave
  // up.
  const SourcePos open = chars[i].pos;
  std::size_t j = i + 1;
  for (; j < chars.size() && chars[j].c != U'}'; ++j) {
    const char32_t c = chars[j].c;
    if (c == U'\n' || c == U'\r' || c == U'{') {
      throw TextError(file, open, "this '{' is not closed on its line; write {{ for a brace");
    }
    // Blanks are passed over before the range test below, which would otherwise refuse a tab as a
    // control character.
    if (c == U' ' || c == U'\t') continue;
    if (c > 0x7E || c < 0x20) {
      // Most likely a brace meant as text, with its command far off, so the brace is named.
      throw TextError(file, open,
                      "this '{' starts no command (" + describe(c) + " at column " +
                          std::to_string(chars[j].pos.column) +
                          " cannot be in one); write {{ for a brace");
    }
    // A word begins right after the brace or after a blank. The first character that is not blank
    // therefore opens a word, and `words.back()` below exists; several blanks in a row make no
    // empty words.
    if (j == i + 1 || chars[j - 1].c == U' ' || chars[j - 1].c == U'\t') {
      words.push_back({"", chars[j].pos});
    }
    words.back().text += static_cast<char>(c);
  }
  if (j == chars.size()) {
    throw TextError(file, open, "this '{' is not closed on its line; write {{ for a brace");
  }
  // Callers read `words[0]` without a test, so an empty list must not be returned.
  if (words.empty())
    throw TextError(file, open, "empty command {}; commands are " + std::string(kCommandList));
  return j;
}

// Reads the arguments after the command's name. How many are wanted follows from the spaces in
// `usage`: "FIRST END DELAY" has two, so three numbers; "N" has none, so one. Both bounds are
// inclusive, and a wrong count is reported at the name, a wrong value at its own word.
std::vector<long> numbers(const std::vector<Word>& words, const std::string& file,
                          const std::string& usage, long low, long high, const char* what) {
  const auto wanted = static_cast<std::size_t>(1 + std::count(usage.begin(), usage.end(), ' '));
  if (words.size() - 1 != wanted) {
    throw TextError(file, words[0].pos,
                    "{" + words[0].text + "} takes " + std::to_string(wanted) + " number" +
                        (wanted == 1 ? "" : "s") + ": {" + words[0].text + " " + usage +
                        "}; found " + std::to_string(words.size() - 1));
  }
  std::vector<long> values;
  for (std::size_t k = 1; k < words.size(); ++k) {
    long v = 0;
    if (!parse_number(words[k], v)) {
      throw TextError(file, words[k].pos, "'" + words[k].text + "' is not a number");
    }
    if (v < low || v > high) {
      throw TextError(file, words[k].pos,
                      "{" + words[0].text + "}: " + words[k].text + " is out of range; " + what +
                          " is " + std::to_string(low) + " to " + std::to_string(high));
    }
    values.push_back(v);
  }
  return values;
}

// Writes a byte so that the reading side gives the same byte back. Only '{' is doubled: a '}'
// outside a command is read as an ordinary character.
std::string byte_token(u8 b) {
  if (b == '{') return "{{";
  if (b >= 0x20 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  return "{x" + hex(b, 2) + "}";
}

// A byte of text: as byte_token, but a byte from 80h up as its code page 437 character
// ("ü" for 81h), which reads back as that byte; FFh, a space no one sees, stays {xFF}.
std::string text_token(u8 b) {
  // The round trip through Unicode is the test: a byte whose character would be read back as
  // another byte is written as an escape instead.
  if (b < 0x80 || b == 0xFF || cp437_from_unicode(cp437_to_unicode(b)) != b) return byte_token(b);
  return cp437_to_utf8(b);
}

}  // namespace

// Applies the same tests as decode, but answers length 0 where decode throws, so a caller can go
// on past bad bytes. `i` must be inside the text. What counts as a character is decided in both
// functions, so a change to one belongs in the other.
Utf8Char utf8_char_at(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  const int extra = b0 < 0x80             ? 0
                    : (b0 & 0xE0) == 0xC0 ? 1
                    : (b0 & 0xF0) == 0xE0 ? 2
                    : (b0 & 0xF8) == 0xF0 ? 3
                                          : -1;
  if (extra < 0) return {};
  char32_t c = extra == 0 ? b0 : extra == 1 ? b0 & 0x1F : extra == 2 ? b0 & 0x0F : b0 & 0x07;
  for (int k = 1; k <= extra; ++k) {
    if (i + std::size_t(k) >= text.size()) return {};
    const auto b = static_cast<unsigned char>(text[i + std::size_t(k)]);
    if ((b & 0xC0) != 0x80) return {};
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, std::size_t(extra) + 1};
}

// The base class is built before the members, so `file` and `message` still hold their text when
// what() is put together; they are moved away after that.
TextError::TextError(std::string file, SourcePos pos, std::string message)
    : std::runtime_error(file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) +
                         ": " + message),
      file_(std::move(file)),
      pos_(pos),
      message_(std::move(message)) {}

CompiledScript compile_script(std::string_view text, const std::string& file, u16 speed) {
  const auto chars = decode(text, file, {});
  CompiledScript out;
  Reader reader{speed};
  // Every byte of the script goes through here, which keeps `bytes` and `positions` the same
  // length and the reader at the right place. All bytes of one command carry the place of its
  // brace.
  auto emit = [&](u8 b, SourcePos pos) {
    out.bytes.push_back(b);
    out.positions.push_back(pos);
    reader.feed(b);
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    const SourcePos pos = chars[i].pos;
    if (c == U'\n' || c == U'\r') continue;
    // Tested before read_command, which refuses a second '{'. In "{{{drop}" the first two braces
    // make one brace of text and the third opens the command.
    if (c == U'{' && i + 1 < chars.size() && chars[i + 1].c == U'{') {
      emit('{', pos);
      ++i;
      continue;
    }
    if (c != U'{') {
      if (c < 0x20 || c == 0x7F) {
        throw TextError(file, pos,
                        "control character " + describe(c) +
                            " is not part of the script; write {x" + hex(c, 2) + "} for that byte");
      }
      const int b = cp437_from_unicode(c);
      if (b < 0) {
        throw TextError(file, pos,
                        "character " + describe(c) + " has no code page 437 byte; write {xNN}");
      }
      if (!is_glyph_code(static_cast<u8>(b))) {
        // Code page 437 puts ordinary characters on the script's command bytes.
        std::string shown;
        append_utf8(shown, c);
        const char* command = command_of(static_cast<u8>(b));
        throw TextError(file, pos,
                        "'" + shown + "' is byte " + hex(unsigned(b), 2) + "h, the " +
                            command_word(command) + " command; write " + command +
                            " if you mean it");
      }
      emit(static_cast<u8>(b), pos);
      continue;
    }
    std::vector<Word> words;
    // Leaves `i` on the closing brace; the loop's own step then moves past it.
    i = read_command(chars, i, file, words);
    const std::string& name = words[0].text;
    auto no_arguments = [&](u8 code) {
      if (words.size() > 1) {
        throw TextError(file, words[1].pos, "{" + name + "} takes no number");
      }
      emit(code, pos);
    };
    if (name == "speed+") {
      no_arguments(u8(ScriptCode::SPEED_UP));
    } else if (name == "speed-") {
      no_arguments(u8(ScriptCode::SLOW_DOWN));
    } else if (name == "restore") {
      no_arguments(u8(ScriptCode::CYCLE_RESTORE));
    } else if (name == "drop") {
      no_arguments(u8(ScriptCode::CYCLE_DROP));
    } else if (name == "restart") {
      no_arguments(u8(ScriptCode::RESTART));
    } else if (name == "cycle" || name == "copy") {
      const auto v = numbers(words, file, name == "cycle" ? "FIRST END DELAY" : "FIRST END DEST", 0,
                             255, "a colour or a delay");
      emit(name == "cycle" ? u8(ScriptCode::CYCLE_ADD) : u8(ScriptCode::PALETTE_COPY), pos);
      for (long x : v) emit(static_cast<u8>(x), pos);
    } else if (name == "pause") {
      const auto v = numbers(words, file, "N", 1, 4000, "the number of frames");
      // The SLOW_DOWN codes of a pause would be swallowed here as the parameters of the command
      // before it.
      if (!reader.at_code()) {
        throw TextError(file, pos, "{pause} stands where the parameter bytes of a command go");
      }
      // A copy, because each emit below changes `reader.speed`. At speed 2, {pause 3} becomes 2
      // SLOW_DOWN, 3 fillers and 2 SPEED_UP, 7 bytes, and the speed is 2 again afterwards.
      const u16 s = reader.speed;
      // Stops before the loops run: a speed that wrapped to 65,535 would make {pause 1} ask for
      // 131,071 bytes.
      if (s > 4000) {
        throw TextError(file, pos,
                        "{pause} at scroll_speed " + with_commas(s) + " needs " +
                            with_commas(2L * s + v[0]) + " bytes; the script holds 4,000");
      }
      for (int k = 0; k < s; ++k) emit(u8(ScriptCode::SLOW_DOWN), pos);
      for (long k = 0; k < v[0]; ++k) emit(kPauseFiller, pos);
      for (int k = 0; k < s; ++k) emit(u8(ScriptCode::SPEED_UP), pos);
    } else if (const int b = escape_byte(name); b >= 0) {
      // An escape is fed to the reader like any other byte, so {xNN} with the code of a command
      // changes the speed or starts parameters just as the named form does.
      no_arguments(static_cast<u8>(b));
    } else if (name[0] == 'x' || name[0] == 'X') {
      throw TextError(file, words[0].pos,
                      "{" + name + "} is not a byte; write {xNN} with two hex digits");
    } else {
      throw TextError(file, words[0].pos,
                      "unknown command {" + name + "}; commands are " + kCommandList);
    }
  }
  return out;
}

std::string decompile_script(std::span<const u8> bytes, u16 speed) {
  std::size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;
  std::string text;
  std::size_t line_start = 0;
  auto add = [&](const std::string& token) {
    const std::size_t length = text.size() - line_start;
    // A break goes before a space once the line has 72 bytes, and before any token at 100. The
    // compiler skips line breaks, so the place of a break does not alter the bytes.
    if ((length >= 72 && token[0] == ' ') || length >= 100) {
      // No line ends in a space: an editor that trims trailing spaces would change the show.
      if (!text.empty() && text.back() == ' ') {
        text.pop_back();
        text += "{x20}";
      }
      text += '\n';
      line_start = text.size();
    }
    text += token;
  };
  Reader reader{speed};
  std::size_t i = 0;
  // Moves `i` only by feeding the reader, so the speed and the pending parameters stay true for
  // the next byte.
  auto take = [&](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) reader.feed(bytes[i++]);
  };
  while (i < n) {
    const u8 b = bytes[i];
    // Reached for parameters that were not written as part of a {cycle} or {copy}. They are data,
    // so a value equal to a control code must not be turned into a command.
    if (!reader.at_code()) {
      add(byte_token(b));
      take(1);
      continue;
    }
    const u16 s = reader.speed;
    // A pause needs s + 1 + s bytes, so the last one is at `i + 2 * s` or later. At speed 0 a
    // pause compiles to fillers alone, which are written as the plain spaces they are.
    if (b == u8(ScriptCode::SLOW_DOWN) && s >= 1 && i + 2 * std::size_t{s} < n) {
      // {pause N}: exactly s SLOW_DOWN, N fillers, s SPEED_UP.
      std::size_t j = i;
      while (j < i + s && bytes[j] == u8(ScriptCode::SLOW_DOWN)) ++j;
      std::size_t fillers = 0;
      if (j == i + s) {
        while (j < n && bytes[j] == kPauseFiller) ++j, ++fillers;
      }
      std::size_t ups = 0;
      // Over 4,000 fillers are not written as a pause, because compile_script refuses such an N.
      // When the pattern fails at any point, the bytes are written one by one below.
      while (fillers > 0 && fillers <= 4000 && ups < s && j < n &&
             bytes[j] == u8(ScriptCode::SPEED_UP)) {
        ++j, ++ups;
      }
      if (fillers > 0 && ups == s) {
        add("{pause " + std::to_string(fillers) + "}");
        take(j - i);
        continue;
      }
    }
    switch (b) {
      case u8(ScriptCode::SPEED_UP):
        add("{speed+}");
        break;
      case u8(ScriptCode::SLOW_DOWN):
        add("{speed-}");
        break;
      case u8(ScriptCode::CYCLE_RESTORE):
        add("{restore}");
        break;
      case u8(ScriptCode::CYCLE_DROP):
        add("{drop}");
        break;
      case u8(ScriptCode::RESTART):
        add("{restart}");
        text += '\n';
        line_start = text.size();
        break;
      case u8(ScriptCode::CYCLE_ADD):
      case u8(ScriptCode::PALETTE_COPY):
        if (i + 3 < bytes.size()) {
          add(std::string(b == u8(ScriptCode::CYCLE_ADD) ? "{cycle " : "{copy ") +
              std::to_string(bytes[i + 1]) + " " + std::to_string(bytes[i + 2]) + " " +
              std::to_string(bytes[i + 3]) + "}");
          // The zeros cut from the end may be this command's own parameters. With {cycle 16 32 0}
          // as the last command, `n` stopped before the 0 and is moved on to take it in.
          n = std::max(n, i + 4);
          take(4);
          continue;
        }
        add(byte_token(b));
        break;
      default:
        add(is_glyph_code(b) ? text_token(b) : byte_token(b));
    }
    take(1);
  }
  // A space at the end of the last line is written as its code, so that no editor drops it.
  if (!text.empty() && text.back() == ' ') {
    text.pop_back();
    text += "{x20}";
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Unlike a script, a plain text keeps line feeds and carriage returns as bytes and has no notion
// of speed or parameters. The bytes come back without a length limit, so the caller checks the
// size.
std::vector<u8> parse_plain_text(std::string_view text, const std::string& file, SourcePos origin) {
  const auto chars = decode(text, file, origin);
  std::vector<u8> out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto [c, pos] = chars[i];
    if (c == U'{' && i + 1 < chars.size() && chars[i + 1].c == U'{') {
      out.push_back('{');
      ++i;
      continue;
    }
    if (c == U'{') {
      std::vector<Word> words;
      i = read_command(chars, i, file, words);
      // Exactly one word of the {xNN} form is accepted; the commands of the script language end in
      // the error below.
      const int b = words.size() == 1 ? escape_byte(words[0].text) : -1;
      if (b < 0) {
        throw TextError(file, pos,
                        "{" + words[0].text + "}: a text holds characters, {xNN} and {{ only");
      }
      out.push_back(static_cast<u8>(b));
      continue;
    }
    // Control characters (from the escapes of show.toml) are their own bytes.
    const int b = c < 0x20 || c == 0x7F ? int(c) : cp437_from_unicode(c);
    if (b < 0) {
      throw TextError(file, pos,
                      "character " + describe(c) + " has no code page 437 byte; write {xNN}");
    }
    out.push_back(static_cast<u8>(b));
  }
  return out;
}

std::string format_plain_text(std::span<const u8> bytes) {
  std::string text;
  for (u8 b : bytes) text += text_token(b);
  return text;
}

}  // namespace sp::authoring
