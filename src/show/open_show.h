// A show's bytes opened as the player and the tools open them: parsed, validated when asked, and
// every problem and finding a line that names the show by its label, as each of them writes it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "show/show_file.h"
#include "show/validate.h"

namespace sp {

// How messages name a show given as `path`: the path itself, "standard input" for "-", and
// "the built-in show" for none.
std::string show_label(const std::string& path);

struct OpenedShow {
  std::string label;
  std::optional<ShowFile> file;       // nothing when the bytes are no show: `problems` say why
  std::vector<std::string> problems;  // of the executable container
  std::vector<Finding> findings;      // of validation, when it was asked for

  bool refused() const { return !file || has_errors(findings); }
  // Every problem and finding, each as a line "LABEL: ...", in order.
  std::vector<std::string> lines() const;
};

// Parses `bytes` (`goes_on`: the file has more, not read) and, with `validate`, checks the show's
// limits.
OpenedShow open_show_bytes(std::span<const u8> bytes, bool goes_on, const std::string& label,
                           bool validate);

}  // namespace sp
