// Number formatting for messages.
#pragma once

#include <cstdint>
#include <string>

namespace sp {

// 64000 -> "64,000".
std::string with_commas(std::uint64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits`.
std::string hex(std::uint64_t value, int digits);

}  // namespace sp
