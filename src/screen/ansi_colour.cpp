#include "screen/ansi_colour.h"

#include <cstdio>

namespace sp {

void append_ansi_colour(std::string& out, bool background, u32 rgb) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "\x1b[%s;2;%u;%u;%um",
                              background ? "48" : "38", unsigned{(rgb >> 16) & 0xFF},
                              unsigned{(rgb >> 8) & 0xFF}, unsigned{rgb & 0xFF});
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace sp
