// Names for the cases of parameterised tests, so that a failing case names itself.
#pragma once

#include <cctype>
#include <string>

namespace sp::test {

// A case's description as a test name: letters and digits kept, every other run of characters
// one underscore ("a character with no glyph cell" → "a_character_with_no_glyph_cell").
inline std::string test_name(const std::string& text) {
  std::string name;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      name += static_cast<char>(c);
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

}  // namespace sp::test
