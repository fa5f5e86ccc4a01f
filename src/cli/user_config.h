// The user's defaults for the window and the terminal, in $XDG_CONFIG_HOME/showplayer/
// showplayer.toml (~/.config/showplayer/showplayer.toml when XDG_CONFIG_HOME is unset):
//
//   aspect = "square"
//   integer_scale = true
//
// Each key is an option of the command line without its dashes, `-` written `_`; the command
// line overrides the file. A key that is not one of them, or a value the option refuses, is a
// warning naming the file and line, and the rest still applies.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sp {

// The options the file may set: those of how a show is presented, never what a run plays or
// what a trace or a recording holds.
inline constexpr const char* kUserConfigKeys[] = {"aspect", "integer_scale", "fullscreen",
                                                  "rate",   "end_screen",    "blink"};

// The file's path from the environment, or nothing when neither XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> user_config_path();

// Applies the file at `path` to the options of `app` that the command line did not give (after
// app.parse). A missing file is no file. Returns the warnings, each "FILE:LINE: what".
std::vector<std::string> apply_user_config(CLI::App& app, const std::filesystem::path& path);

}  // namespace sp
