/*
 * Parses show.toml in two steps: a scan that counts the parts of dotted names, then the toml++
 * parser. A failure in either becomes a ProjectError that starts with file, line and column. The
 * parser's description is matched against known phrases and swapped for a plain sentence, or
 * lightly reworded where none fits, so the matching depends on the library's wording.
 */
#include "authoring/project_toml.h"

#include <string>

#include "authoring/show_project.h"

namespace sp::authoring {
namespace {

std::string at(int line, int column) {
  return std::string(kProjectFile) + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": ";
}

// Refuses a dotted key or table header of more than kMaxKeyParts parts before the parser sees
// it. Strings and comments are skipped as TOML writes them; "=", brackets, braces, commas and
// line ends end a name.
void check_key_parts(std::string_view text) {
  int line = 1, column = 1, dots = 0;
  int name_line = 1, name_column = 1;  // where the name being read starts
  bool in_name = false;
  std::size_t i = 0;
  // Moves one byte on and keeps line and column in step, so the scan must pass every byte through
  // it. UTF-8 continuation bytes (10xxxxxx) add no column: a letter of two bytes counts as one.
  const auto advance = [&] {
    const char c = text[i++];
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  };
  const auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance();
    } else if (starts("\"\"\"") || starts("'''")) {
      // Triple quotes are tested before single ones, or they would read as an empty string and the
      // start of another.
      const std::string_view close = text.substr(i, 3);
      for (int k = 0; k < 3; ++k) advance();
      while (i < text.size() && !starts(close)) {
        // Only double-quoted strings have escapes; passing the backslash together with the next
        // character keeps an escaped quote from closing the string.
        if (close[0] == '"' && text[i] == '\\' && i + 1 < text.size()) advance();
        advance();
      }
      for (int k = 0; k < 3 && i < text.size(); ++k) advance();
    } else if (c == '"' || c == '\'') {
      advance();
      // A one-line string left open stops at the line's end, so a missing quote does not hide the
      // following lines from the count.
      while (i < text.size() && text[i] != c && text[i] != '\n') {
        if (c == '"' && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') advance();
        advance();
      }
      if (i < text.size() && text[i] == c) advance();
    } else {
      // Quoted parts, passed over above, leave dots as it is, so the dots around them add up
      // within one name. A number such as 1.5 is counted like a name, but the characters listed
      // here start the count afresh.
      const bool ends_name =
          c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '\n';
      if (ends_name) {
        dots = 0;
        in_name = false;
      } else if (!in_name && c != ' ' && c != '\t') {
        in_name = true;
        name_line = line;
        name_column = column;
      }
      // A name has one part more than it has dots: 63 dots make the 64 parts allowed, and the 64th
      // dot would begin part 65, so it throws.
      if (c == '.' && ++dots == kMaxKeyParts) {
        throw ProjectError(at(name_line, name_column) + "a dotted name of more than " +
                           std::to_string(kMaxKeyParts) +
                           " parts; show.toml's names have two, as in scroller.path");
      }
      advance();
    }
  }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// The parser's description of what it could not read, in an author's words: the forms an
// author's edit makes get a sentence of their own, any other says what was expected and found.
std::string in_author_words(std::string_view description) {
  std::string d(description);
  constexpr std::string_view kLead = "Error while parsing ";
  std::string what;
  if (d.rfind(kLead, 0) == 0) {
    const std::size_t colon = d.find(": ");
    if (colon != std::string::npos) {
      // "Error while parsing string: X" leaves "string" in what and X in d. Only the first colon
      // splits, so X may hold more of them.
      what = d.substr(kLead.size(), colon - kLead.size());
      d = d.substr(colon + 2);
    }
  }
  const auto has = [&](std::string_view s) { return d.find(s) != std::string::npos; };
  // Tested before the shorter phrase below, which would match this message too. The name is copied
  // from its opening quote on.
  if (has("cannot redefine existing table")) {
    return "a table comes twice: put its keys under one " + d.substr(d.find('\'')) + " header";
  }
  if (has("cannot redefine existing")) {
    return "a key is set twice: " + d.substr(d.find('\'')) + " is set above; keep one of them";
  }
  if (what == "table header" && has("expected ']'")) {
    return "a table header must end with \"]\" on its line, as in [scroller]";
  }
  if (what == "string" && has("unescaped control characters")) {
    return "a string must end on its line with its closing quote; write a line break in it as "
           "{x0A}";
  }
  if (what == "key-value pair" && has("expected value")) {
    return "a key needs a value after its \"=\": a number, a \"text\", or a [list]";
  }
  if (what == "key-value pair" && has("expected '='")) {
    return "a key and its value need \"=\" between them, as in opening = 2";
  }
  if (what == "boolean" || what == "value") {
    // A nesting error can carry these labels too; it passes on to its own test further down.
    if (!has("nested value depth")) {
      return "a value must be a number (2 or 0x02), a \"text\" in quotes, or a [list]";
    }
  }
  if (what == "array" && has("end-of-file")) {
    return "a list is not closed: put \"]\" after its last entry";
  }
  if (has("leading zeroes are prohibited")) {
    return "a number does not start with 0 (write 0x... for hexadecimal)";
  }
  if (has("exceeded maximum nested value depth of ")) {
    const std::size_t from = d.find(" of ") + 4;
    return "lists or tables nested more than " + d.substr(from, d.find(' ', from) - from) +
           " deep; show.toml's nest two deep, as scroller.path does";
  }
  // The special forms go first: once ", saw " had become ", found ", a line end or file end after
  // it would no longer match.
  replace_all(d, "saw '\\n'", "found the line's end");
  replace_all(d, "saw EOF", "found the file's end");
  replace_all(d, "encountered end-of-file", "the file ends here");
  replace_all(d, ", saw ", ", found ");
  const bool vowel = !what.empty() && std::string_view("aeiou").find(what[0]) != std::string::npos;
  return (what.empty() ? "not TOML: "
                       : "not TOML in " + std::string(vowel ? "an " : "a ") + what + ": ") +
         d;
}

}  // namespace

toml::table parse_project_toml(std::string_view text) {
  check_key_parts(text);
  try {
    return toml::parse(text, std::string_view(kProjectFile));
  } catch (const toml::parse_error& e) {
    throw ProjectError(at(int(e.source().begin.line), int(e.source().begin.column)) +
                       in_author_words(e.description()));
  }
}

}  // namespace sp::authoring
