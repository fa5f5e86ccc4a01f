// The commands of showtool. Each returns the exit status: 0 done, 1 a file cannot be read or
// written, 3 a show or a project is malformed; messages go to `err`, results to `out`.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace sp::showtool {

int info_command(const std::string& show, bool json, std::ostream& out, std::ostream& err);
// `strict`: a warning fails the check as an error does.
int check_command(const std::vector<std::string>& shows, bool strict, std::ostream& out,
                  std::ostream& err);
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

}  // namespace sp::showtool
