// The commands of showtool. Each returns the exit status: 0 done, 1 a file cannot be read or
// written, 3 a show or a project is malformed; messages go to `err`, results to `out`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "pc/types.h"
#include "run/core.h"
#include "show/show_file.h"
#include "tools/showtool/preview.h"

namespace sp::showtool {

int info_command(const std::string& show, bool json, std::ostream& out, std::ostream& err);
// `strict`: a warning fails the check as an error does.
int check_command(const std::vector<std::string>& shows, bool strict, std::ostream& out,
                  std::ostream& err);
// Whether `dir` may take a project's files: a new or empty folder, or with `force` one that is
// not empty. Else says why on `err` (`command` names the command, `force_also` adds to what
// --force does) and returns false.
bool project_folder_ok(const std::filesystem::path& dir, bool force, const std::string& command,
                       const std::string& force_also, std::ostream& err);
int extract_command(const std::string& show, const std::filesystem::path& dir, bool force,
                    std::ostream& out, std::ostream& err);
// Writes the contact sheet of a show (see contact_sheet.h) as a PNG.
int sheet_command(const std::string& show, const std::filesystem::path& output, std::ostream& out,
                  std::ostream& err);

struct BuildCommandOptions {
  std::string template_show;  // "" for showtool's own header and code
  bool force = false;         // write a show that fails check
  bool strict = false;        // warnings are errors: the show is not written
  bool nearest = false;       // a picture colour not in the palette takes the nearest one
};
int build_command(const std::filesystem::path& dir, const std::filesystem::path& output,
                  const BuildCommandOptions& options, std::ostream& out, std::ostream& err);

// The live preview's build: the project in `dir` built in memory as build_command builds it. A
// show that would fail check does not play, nor with `strict` one that has warnings.
PreviewBuild preview_build(const std::filesystem::path& dir, const ShowFile* template_show,
                           const BuildCommandOptions& options);

struct PreviewCommandOptions {
  BuildCommandOptions build;  // its `force` is not taken: a show that fails check never plays
  CoreMaker core = make_native_core;
  u32 frames = 0;  // end after presenting this many frames (for tests); 0: when the window closes
};

// Opens the window the preview plays in; screenshots go beside `show_path`. Throws WindowError.
using OpenWindow = std::function<std::unique_ptr<Window>(const std::filesystem::path& show_path)>;

// Plays the project in `dir` in a window and builds it again on every change to its files,
// till the window is closed (see preview.h).
int preview_command(const std::filesystem::path& dir, const PreviewCommandOptions& options,
                    const OpenWindow& open_window, std::ostream& err);

}  // namespace sp::showtool
