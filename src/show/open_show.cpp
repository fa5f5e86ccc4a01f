/*
 * Turns a show's bytes into one result that holds either the parsed file or the reasons why there
 * is none, and formats both kinds of message under the same label.
 */
#include "show/open_show.h"

namespace sp {

std::string show_label(const std::string& path) {
  if (path.empty()) return "the built-in show";
  if (path == "-") return "standard input";
  return path;
}

std::vector<std::string> OpenedShow::lines() const {
  std::vector<std::string> out;
  // Only one of the two lists can be filled by open_show_bytes(), which returns before validation
  // when parsing fails.
  for (const auto& problem : problems) out.push_back(label + ": " + problem);
  for (const auto& f : findings) out.push_back(finding_line(label, f));
  return out;
}

OpenedShow open_show_bytes(std::span<const u8> bytes, bool goes_on, const std::string& label,
                           bool validate) {
  OpenedShow show;
  show.label = label;
  try {
    show.file = parse_show_file(bytes, goes_on);
  } catch (const MalformedShow& e) {
    // `file` stays empty here, and that alone makes refused() true.
    show.problems = e.problems();
    return show;
  }
  if (validate) show.findings = validate_show_file(*show.file);
  return show;
}

}  // namespace sp
