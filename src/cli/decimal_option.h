// Numbers on the command line are plain decimal, as the frame numbers of --keys are: digits
// only, and "010" is ten. Anything else ("0x10", "", "+5", "-1", " 7") is refused, naming the
// option and the value.
#pragma once

#include <algorithm>
#include <string>

#include <CLI/CLI.hpp>

namespace sp {

// With `fraction`, a decimal point and digits after it may follow (seconds: "2.5").
inline CLI::Validator plain_decimal(bool fraction = false) {
  return CLI::Validator(
      [fraction](std::string& in) -> std::string {
        const auto digits = [](const std::string& s) {
          return !s.empty() &&
                 std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        const std::size_t point = fraction ? in.find('.') : std::string::npos;
        const bool plain = point == std::string::npos
                               ? digits(in)
                               : digits(in.substr(0, point)) && digits(in.substr(point + 1));
        if (!plain) {
          return "'" + in + "' is not a plain decimal number (digits 0 to 9 only" +
                 (fraction ? std::string(", and a point with digits after it for a fraction")
                           : std::string()) +
                 ")";
        }
        // Leading zeros go before the conversion, which would take them for octal.
        const std::size_t whole = point == std::string::npos ? in.size() : point;
        in.erase(0, std::min(in.find_first_not_of('0'), whole - 1));
        return "";
      },
      "", "decimal");
}

}  // namespace sp
