/*
 * Reads a project folder's files through read_binary_file under a size cap, turning a failed read
 * into an exception for the builder or into a message and an empty result for a command.
 */
#include "tools/showtool/project_folder.h"

#include "authoring/project_toml.h"
#include "files/read_file.h"

namespace sp::showtool {

namespace fs = std::filesystem;

authoring::ProjectReader folder_reader(const fs::path& dir) {
  // The lambda keeps its own copy of `dir`, so the reader stays usable after the caller's path is
  // gone.
  return [dir](const std::string& name, std::size_t cap, const char* kind) {
    std::string error;
    auto bytes = read_binary_file(dir / name, cap, kind, error);
    if (!bytes) throw authoring::ProjectFileUnreadable(name + ": cannot read: " + error);
    return *bytes;
  };
}

std::optional<std::string> read_project_toml_into(const fs::path& dir, std::ostream& err) {
  std::string error;
  const fs::path toml_path = dir / authoring::kProjectFile;
  const auto bytes =
      read_binary_file(toml_path, authoring::kMaxTextFileSize, "a project file", error);
  if (!bytes) {
    err << toml_path.string() << ": cannot read: " << error
        << " (--into takes a project folder, with show.toml)\n";
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace sp::showtool
