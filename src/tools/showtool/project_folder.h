// A project folder as showtool's commands read it: its files for the builder, and the show.toml
// that a command writing into the folder (--into) starts from.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "authoring/show_project.h"

namespace sp::showtool {

// The builder's reader of the files in `dir`; a file it cannot read throws ProjectFileUnreadable
// naming it.
authoring::ProjectReader folder_reader(const std::filesystem::path& dir);

// The text of `dir`'s show.toml, for a command that puts files into the project; else says why
// on `err` and gives nothing.
std::optional<std::string> read_project_toml_into(const std::filesystem::path& dir,
                                                  std::ostream& err);

}  // namespace sp::showtool
