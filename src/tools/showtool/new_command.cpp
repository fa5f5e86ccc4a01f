/*
 * Turns one of the example projects handed in by the caller into a new project folder. The command
 * finds the example by name, has the folder checked and created, builds the full list of file
 * names and bytes in memory, and only then has it written, so an unknown name or a refused folder
 * stops it before any file is made. Along the way show.toml is edited as plain text: its opening
 * comment is swapped, and the line that names the end screen follows the file when that becomes
 * ANSI art.
 */
#include "tools/showtool/new_command.h"

#include <algorithm>
#include <system_error>

#include "authoring/end_screen_text.h"
#include "authoring/script_text.h"
#include "files/output_file.h"
#include "run/exit_status.h"
#include "tools/showtool/commands.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

// The comment that opens a new project's show.toml, in place of the example's own (which tells
// how the build makes the example).
std::string project_header(const std::string& example, const std::string& dir_name) {
  // Each line starts with '#' and ends in a newline, because this text goes straight in front of
  // the TOML and must stay a comment.
  return "# A show that `showtool new --from " + example +
         "` made. Build it with\n"
         "#   showtool build " +
         dir_name + " -o SHOW.EXE\n" +
         "# or watch it play while you edit its files with `showtool preview " + dir_name +
         "`.\n"
         "# The scroller's path may be a list of [x, y] or a shape:\n"
         "#   path = { shape = \"wave\", y = 150, amplitude = 8, wavelength = 160 }  (phase, left, "
         "right)\n"
         "#   path = { shape = \"circle\", centre = [160, 100], radius = 60 }  (start, columns)\n"
         "#   path = { shape = \"line\", from = [0, 150], to = [319, 150] }\n"
         "#   path = { shape = \"drawn\", file = \"path.png\" }  (a line of one colour on 320 × "
         "200)\n"
         "# A tile order may be a name: tile_order_in = \"rows\" (or columns, spiral, diagonal),\n"
         "# or tile_order_in = { order = \"random\", seed = 7 }. A palette range may be a "
         "gradient\n"
         "# for a cycle: [palette] gradients = [{ first = 80, last = 95, from = \"#000040\", "
         "to = \"#80C0FF\" }]\n";
}

std::string text_of(std::span<const u8> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Works in two passes over the example's files: show.toml is picked out first because the end
// screen step of the second pass may still edit it.
std::vector<std::pair<std::string, std::vector<u8>>> new_project_files(
    const ExampleProject& example, const std::string& dir_name) {
  std::vector<std::pair<std::string, std::vector<u8>>> files;
  std::string toml;
  for (const ExampleFile& f : example.files) {
    // If the example has no show.toml, toml stays empty and the project gets one that holds the
    // header alone.
    if (std::string(f.name) == "show.toml") toml = text_of(f.bytes);
  }
  // The example's opening comment goes; the header for the author comes in its place.
  std::size_t body = 0;
  // Steps over whole lines for as long as they start with '#'. With "# a\n# b\n\n[files]" body
  // goes 0, 4, 8 and stops at the blank line. A last comment without a newline moves body to the
  // end, where substr still gives an empty string.
  while (body < toml.size() && toml[body] == '#') {
    const std::size_t end = toml.find('\n', body);
    body = end == std::string::npos ? toml.size() : end + 1;
  }
  toml = project_header(example.name, dir_name) + toml.substr(body);
  for (const ExampleFile& f : example.files) {
    const std::string name = f.name;
    if (name == "show.toml") continue;
    if (name == "endscreen.bin") {
      // ANSI art where it holds the screen cell for cell, so that an art editor opens it.
      const std::string ansi = authoring::write_ansi_screen(f.bytes);
      bool exact = false;
      // The art is read back and compared with the original bytes. A TextError counts as a
      // mismatch: exact stays false and the binary file is kept.
      try {
        exact = authoring::read_ansi_screen(ansi, "endscreen.ans") ==
                std::vector<u8>(f.bytes.begin(), f.bytes.end());
      } catch (const authoring::TextError&) {
      }
      const std::string key = "end_screen = \"endscreen.bin\"";
      const std::size_t at = toml.find(key);
      // The file and the line that names it change together or not at all; otherwise show.toml
      // would name a file that is not in the list.
      if (exact && at != std::string::npos) {
        toml.replace(at, key.size(), "end_screen = \"endscreen.ans\"");
        files.emplace_back("endscreen.ans", std::vector<u8>(ansi.begin(), ansi.end()));
        continue;
      }
    }
    files.emplace_back(name, std::vector<u8>(f.bytes.begin(), f.bytes.end()));
  }
  // Added after the loop, when toml has its final text, but placed at the front, so it also comes
  // first in the list that new_command prints.
  files.insert(files.begin(), {"show.toml", std::vector<u8>(toml.begin(), toml.end())});
  return files;
}

int new_command(const fs::path& dir, const std::string& example, bool force,
                std::span<const ExampleProject> projects, std::ostream& out, std::ostream& err) {
  const auto found = std::find_if(projects.begin(), projects.end(),
                                  [&](const ExampleProject& p) { return example == p.name; });
  if (found == projects.end()) {
    std::string names;
    for (const ExampleProject& p : projects)
      names += (names.empty() ? "" : ", ") + std::string(p.name);
    err << "showtool: new --from " << example << ": no such example; "
        << (names.empty() ? "this showtool carries none" : "the examples are " + names) << "\n";
    return kExitUsage;
  }
  // Asked before the folder is created, so a refusal leaves the disk as it was.
  if (!project_folder_ok(dir, force, "new", ", replacing the files of a project", err)) {
    return kExitHostFailed;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Tests ec and not the returned bool, which is also false when the folder already exists.
  if (ec) {
    err << "showtool: cannot make " << dir.string() << ": " << ec.message() << "\n";
    return kExitHostFailed;
  }
  // Tidies the path by its text alone, so "shows/./new" becomes "shows/new" in both the header and
  // the closing hint.
  const std::string dir_name = dir.lexically_normal().string();
  const auto files = new_project_files(*found, dir_name);
  try {
    write_files(dir, files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "made a new show in " << dir.string() << " from the " << example << " example:";
  for (const auto& [name, bytes] : files) out << " " << name;
  out << "\nbuild it with `showtool build " << dir_name
      << " -o SHOW.EXE`, or watch it while you edit with `showtool preview " << dir_name << "`\n";
  return kExitOk;
}

}  // namespace sp::showtool
