/*
 * Turns unsigned integers into grouped decimal or padded hexadecimal strings.
 */
#include "util/text.h"

#include <cstdio>

namespace sp {

std::string with_commas(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<std::size_t>(i)];
    // Digits still to come decide: in 64000 the comma follows the 4, with three left.
    if (i + 1 < n && (n - i - 1) % 3 == 0) out += ',';
  }
  return out;
}

std::string hex(std::uint64_t value, int digits) {
  char buffer[32];
  // 64 bits need at most 16 digits; padding beyond 31 is cut off.
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace sp
