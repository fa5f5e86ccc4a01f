/*
 * Finds the user's settings file and feeds its values into a command line that has already been
 * parsed, as if they had been typed there. A problem with the file as a whole gives one warning
 * and changes no option; a problem with a single key gives a warning, and the loop goes on to the
 * next. The caller gets the warnings as text, sorted by line.
 */
#include "cli/user_config.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sp {
namespace {

// A configuration file is a few lines; anything this long is not one.
constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

std::string where(const std::filesystem::path& path, const toml::source_region& region) {
  return path.string() + ":" + std::to_string(region.begin.line);
}

// The option's value as the command line would give it, or nothing for a value of another type.
std::optional<std::string> as_argument(const toml::node& node, bool flag) {
  // Both kinds end up as text because add_result() takes what a command line would hold. An
  // unquoted `rate = 60` is an integer node, so it gives nothing and the caller warns.
  if (flag) {
    if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    return std::nullopt;
  }
  if (const auto* s = node.as_string()) return s->get();
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_config_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over, and HOME is tried next.
  if (xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "showplayer" / "showplayer.toml";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config" / "showplayer" / "showplayer.toml";
  }
  return std::nullopt;
}

std::vector<std::string> apply_user_config(CLI::App& app, const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  const auto size = std::filesystem::file_size(path, error);
  if (error || !std::filesystem::is_regular_file(path, error)) {
    return {path.string() + ": not a file that can be read; it is ignored"};
  }
  // Checked before reading, so an oversized file is never loaded; exactly 65536 bytes still
  // passes.
  if (size > kMaxConfigBytes) {
    return {path.string() + ": " + std::to_string(size) + " bytes, more than a configuration " +
            "file's " + std::to_string(kMaxConfigBytes) + "; it is ignored"};
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return {path.string() + ": cannot be read; it is ignored"};

  toml::table table;
  try {
    table = toml::parse(text.str(), path.string());
  } catch (const toml::parse_error& e) {
    return {where(path, e.source()) + ": " + std::string(e.description()) +
            "; the file is ignored"};
  }
  // The table holds its keys in name order; the warnings go in the file's order.
  std::vector<std::pair<std::uint32_t, std::string>> found;
  const auto warn = [&](const toml::node& node, const std::string& what) {
    found.emplace_back(node.source().begin.line, where(path, node.source()) + ": " + what);
  };
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    const bool known = std::find(std::begin(kUserConfigKeys), std::end(kUserConfigKeys), name) !=
                       std::end(kUserConfigKeys);
    std::string flag_name = "--" + name;
    std::replace(flag_name.begin(), flag_name.end(), '_', '-');
    // The list is checked first, so an option that `app` has but the list lacks cannot be set from
    // the file. `integer_scale` is looked up as `--integer-scale`.
    CLI::Option* option = known ? app.get_option_no_throw(flag_name) : nullptr;
    if (option == nullptr) {
      warn(node, "'" + name +
                     "' is not a setting; the settings are aspect, integer_scale, fullscreen, "
                     "rate, end_screen and blink");
      continue;
    }
    if (option->count() > 0) continue;  // the command line gave it
    // A flag can stand without a value, so its expected minimum is 0.
    const bool flag = option->get_expected_min() == 0;
    const auto argument = as_argument(node, flag);
    if (!argument) {
      warn(node, name + " takes " + (flag ? "true or false" : "a text in quotes"));
      continue;
    }
    try {
      option->add_result(*argument);
      // Parsing is over, so the conversion and checks must be run here by hand.
      option->run_callback();
    } catch (const CLI::Error& e) {
      // Drops the refused text, so the option counts as not given.
      option->clear();
      warn(node, name + " = " + *argument + ": " + e.what());
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> warnings;
  for (auto& [line, text] : found) warnings.push_back(std::move(text));
  return warnings;
}

}  // namespace sp
