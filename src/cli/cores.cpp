/*
 * Keeps the table of playable cores and turns it into the --cpu option: a row's position becomes
 * the option's value, so that number indexes cores() afterwards.
 */
#include "cli/cores.h"

#include <vector>

#include "cli/option_values.h"
#include "cpu8086/cpu8086.h"
#include "cpu8086/cpu8086_core.h"

namespace sp {
namespace {

constexpr CoreChoice kCores[] = {
    {"native", "the player built into {program} plays the show's data (default)", make_native_core,
     nullptr},
    // DOS must be able to load the show file's program.
    {"8086", "the show file's own program code runs on an emulated 8086", make_cpu8086_core,
     check_dos_load},
};

std::string core_help(const CoreChoice& core, const std::string& program) {
  std::string help = core.help;
  const std::string placeholder = "{program}";
  // Only the first placeholder is replaced; a text without one, such as the 8086 row's, comes back
  // unchanged.
  if (const auto at = help.find(placeholder); at != std::string::npos) {
    help.replace(at, placeholder.size(), program);
  }
  return help;
}

}  // namespace

std::span<const CoreChoice> cores() {
  return kCores;
}

void add_cpu_option(CLI::App& app, int& core, const std::string& program) {
  std::vector<Choice<int>> choices;
  for (std::size_t i = 0; i < std::size(kCores); ++i) {
    // The value is the row number, native 0 and 8086 1, so reordering kCores changes what a stored
    // number means.
    choices.push_back({kCores[i].name, static_cast<int>(i), core_help(kCores[i], program)});
  }
  add_choice(app, "--cpu", core, choices, "What plays the show");
}

}  // namespace sp
