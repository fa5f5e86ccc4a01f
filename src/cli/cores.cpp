#include "cli/cores.h"

#include "cpu8086/cpu8086.h"
#include "cpu8086/cpu8086_core.h"

namespace sp {
namespace {

constexpr CoreChoice kCores[] = {
    {"native", "the player built into showplayer plays the show (the default)", make_native_core,
     nullptr},
    // DOS must be able to load the show file's program.
    {"8086", "the show file's own program code runs on an emulated 8086", make_cpu8086_core,
     check_dos_load},
};

}  // namespace

std::span<const CoreChoice> cores() {
  return kCores;
}

std::map<std::string, int> core_names() {
  std::map<std::string, int> names;
  for (std::size_t i = 0; i < std::size(kCores); ++i) names[kCores[i].name] = static_cast<int>(i);
  return names;
}

std::string cores_help() {
  std::string help;
  for (const CoreChoice& core : kCores) {
    help += (help.empty() ? "" : "; ") + std::string(core.name) + ": " + core.help;
  }
  return help;
}

}  // namespace sp
