// showtool new: a project folder to start a show from, made from one of the example projects
// that showtool carries, which builds and plays as it is.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "builtin/example_projects.h"

namespace sp::showtool {

// What each example that `new --from` takes is, for the help and the messages.
struct ExampleKind {
  const char* name;
  const char* description;
};
inline constexpr ExampleKind kExampleKinds[] = {
    {"demo", "a wave scroller over a night landscape, fades and palette cycles"},
    {"tiles", "a picture built tile by tile in a spiral and cleared at random"},
    {"slides", "the picture slides up into view and down out of it"},
    {"straight", "a straight scroller in a display window, as the classic shows have"},
};

// The files of a new project from `example` (one of `projects`): show.toml with a header for
// its author, the picture, the font sheet, the script, and the end screen as ANSI art where
// that gives its cells back.
std::vector<std::pair<std::string, std::vector<u8>>> new_project_files(
    const ExampleProject& example, const std::string& dir_name);

// Writes the project into `dir`, which must be empty or new unless `force` (its files of the
// same names are then replaced, any other left). Returns the exit status.
int new_command(const std::filesystem::path& dir, const std::string& example, bool force,
                std::span<const ExampleProject> projects, std::ostream& out, std::ostream& err);

}  // namespace sp::showtool
