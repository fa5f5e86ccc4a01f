// Numbers on the command line are plain decimal, as the frame numbers of --keys are: digits
// only, and "010" is ten. Anything else ("0x10", "", "+5", "-1", " 7") is refused, naming the
// option and the value.
#pragma once

#include <algorithm>
#include <string>

#include <CLI/CLI.hpp>

namespace sp {

inline CLI::Validator plain_decimal() {
  return CLI::Validator(
      [](std::string& in) -> std::string {
        const bool digits = !in.empty() && std::all_of(in.begin(), in.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) return "'" + in + "' is not a plain decimal number (digits 0 to 9 only)";
        // Leading zeros go before the conversion, which would take them for octal.
        in.erase(0, std::min(in.find_first_not_of('0'), in.size() - 1));
        return "";
      },
      "", "decimal");
}

}  // namespace sp
