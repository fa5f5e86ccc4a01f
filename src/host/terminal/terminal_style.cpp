/*
 * Finds the colour depth and character set for terminal output: the environment and locale
 * functions fetch the values, and colour_depth() and charset_of() decide from their arguments
 * alone.
 */
#include "host/terminal/terminal_style.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace sp {
namespace {

bool set_and_not_empty(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace

ColourDepth colour_depth(const char* no_color, const char* colorterm, const char* term,
                         bool picture) {
  // Tested first, so NO_COLOR outweighs a COLORTERM or TERM that promises more.
  if (!picture && set_and_not_empty(no_color)) return ColourDepth::kNone;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourDepth::kTrueColour;
  }
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourDepth::k256;
  return ColourDepth::k16;
}

ColourDepth colour_depth_from_environment(bool picture) {
  return colour_depth(std::getenv("NO_COLOR"), std::getenv("COLORTERM"), std::getenv("TERM"),
                      picture);
}

Charset charset_of(const std::string& codeset) {
  std::string name;
  for (char c : codeset) {
    // Spellings differ between systems: "utf-8", "UTF_8" and "utf8" each become "UTF8".
    if (c != '-' && c != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (name == "UTF8") return Charset::kUtf8;
  if (name == "IBM437" || name == "CP437" || name == "437") return Charset::kCp437;
  return Charset::kAscii;
}

Charset charset_from_locale() {
  // The environment's character set, without changing the program's own locale for long.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, since the next setlocale() may overwrite the string that `current` points to.
  const std::string saved = current != nullptr ? current : "C";
  // If the environment names an unknown locale, this call changes nothing and the codeset read
  // below is that of the locale already in force.
  std::setlocale(LC_CTYPE, "");
  const Charset charset = charset_of(nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

TerminalStyle terminal_style_from_environment(bool picture) {
  return {colour_depth_from_environment(picture), charset_from_locale()};
}

}  // namespace sp
