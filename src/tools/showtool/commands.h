// The commands of showtool. Each returns the exit status: 0 done, 1 a file cannot be read or
// written, 3 a show or a project is malformed; messages go to `err`, results to `out`.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace sp::showtool {

int info_command(const std::string& show, bool json, std::ostream& out, std::ostream& err);
int check_command(const std::vector<std::string>& shows, std::ostream& out, std::ostream& err);
int extract_command(const std::string& show, const std::filesystem::path& dir, bool force,
                    std::ostream& out, std::ostream& err);
int build_command(const std::filesystem::path& dir, const std::filesystem::path& output,
                  const std::string& template_show, bool force, std::ostream& out,
                  std::ostream& err);

}  // namespace sp::showtool
