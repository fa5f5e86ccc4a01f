// The values that the options of showplayer and showtool take, each checked with a message in
// one shape: the option, the value as written, and what to write instead ("--aspect: 1: write
// 4:3 or square"). CLI11 puts the option's name in front of what a validator returns.
//
// Numbers are plain decimal, as the frame numbers of --keys are: digits only, and "010" is ten.
// Anything else ("0x10", "", "+5", "-1", " 7", "1e3") is refused.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace sp {

// A value as a message shows it: as written, or in quotes where that would hide it (empty, or
// with a space at an end).
inline std::string shown_value(const std::string& value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return "'" + value + "'";
  return value;
}

namespace detail {

inline bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Leading zeros go before CLI11 converts the value, which would take them for octal.
inline void drop_leading_zeros(std::string& in, std::size_t whole_digits) {
  in.erase(0, std::min(in.find_first_not_of('0'), whole_digits - 1));
}

}  // namespace detail

// A whole number from `min` to `max`, in plain decimal. `what` names the number in the message
// ("a number", "a colour index").
inline CLI::Validator whole_number(std::uint64_t min, std::uint64_t max,
                                   const std::string& what = "a number") {
  return CLI::Validator(
      [min, max, what](std::string& in) -> std::string {
        const std::string range = " from " + std::to_string(min) + " to " + std::to_string(max);
        if (!detail::all_digits(in)) {
          return shown_value(in) + ": write " + what + range +
                 " in plain decimal (digits 0 to 9 only)";
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
        if (error != std::errc{} || value < min || value > max) {
          return in + ": write " + what + range;
        }
        detail::drop_leading_zeros(in, in.size());
        return "";
      },
      "", "whole number");
}

// Seconds from 0 to `max`, in plain decimal with an optional fraction ("2.5").
inline CLI::Validator seconds(double max) {
  return CLI::Validator(
      [max](std::string& in) -> std::string {
        const std::size_t point = in.find('.');
        const bool plain = point == std::string::npos
                               ? detail::all_digits(in)
                               : detail::all_digits(in.substr(0, point)) &&
                                     detail::all_digits(in.substr(point + 1));
        const std::string range = " from 0 to " + std::to_string(static_cast<int>(max));
        if (!plain) {
          return shown_value(in) + ": write a number of seconds" + range +
                 " in plain decimal (digits 0 to 9, and a point with digits after it for a "
                 "fraction: 2.5)";
        }
        if (std::stod(in) > max) return in + ": write a number of seconds" + range;
        detail::drop_leading_zeros(in, point == std::string::npos ? in.size() : point);
        return "";
      },
      "", "seconds");
}

// A value that must not be empty; `what` says what to write ("a file name").
inline CLI::Validator not_empty(const std::string& what) {
  return CLI::Validator(
      [what](std::string& in) -> std::string {
        return in.empty() ? shown_value(in) + ": write " + what : std::string();
      },
      "", "not empty");
}

// A flag takes no value on the command line: "--blink", never "--blink=maybe". (A flag set from
// the configuration file is given "true" or "false", and "--blink=false" reads as plainly.)
inline CLI::Validator no_value(const std::string& flag) {
  return CLI::Validator(
      [flag](std::string& in) -> std::string {
        if (in == "true" || in == "false") return "";
        return shown_value(in) + ": takes no value; write " + flag + " alone";
      },
      "", "flag");
}

// A flag (an option that takes no value), with no_value's check.
inline CLI::Option* add_plain_flag(CLI::App& app, const std::string& flag, bool& value,
                                   const std::string& help) {
  return app.add_flag(flag, value, help)->check(no_value(flag));
}

// One choice of an option whose value is a name, with what it gives, so that --help and the code
// cannot disagree.
template <typename T>
struct Choice {
  std::string name;
  T value;
  std::string help;
};

// An option whose value is one of `choices` by name; its help is `what` and a line per choice.
template <typename T>
CLI::Option* add_choice(CLI::App& app, const std::string& flag, T& value,
                        const std::vector<Choice<T>>& choices, const std::string& what) {
  std::string help = what + ":";
  std::string names;
  std::string placeholder;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    help += "\n  " + choices[i].name + ": " + choices[i].help;
    names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].name;
    placeholder += (i == 0 ? "" : "|") + choices[i].name;
  }
  // The choice's name becomes the value's number, which CLI11 converts; anything else, the
  // numbers included, is named in the message.
  auto to_value = [choices, names](std::string& in) -> std::string {
    for (const auto& c : choices) {
      if (in == c.name) {
        in = std::to_string(static_cast<int>(c.value));
        return "";
      }
    }
    return shown_value(in) + ": write " + names;
  };
  return app.add_option(flag, value, help)
      ->transform(CLI::Validator(to_value, "", "choice"))
      ->option_text(placeholder);
}

}  // namespace sp
