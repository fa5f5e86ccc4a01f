// A file written whole or not at all: the bytes go to a temporary file beside the target, which
// replaces the target only on commit(); without a commit the temporary file is removed. One rule
// for every output: a target that is a symbolic link is followed, so that the file it points to
// is replaced and the link stays; a file that is replaced keeps its permissions; a target that
// exists and is not a regular file (a device such as /dev/null, a pipe) is written directly:
// renaming over it would replace the device.
#pragma once

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pc/types.h"

namespace sp {

class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);  // throws std::runtime_error
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  std::ostream& stream() { return stream_; }
  const std::filesystem::path& temporary_path() const { return temporary_; }
  void commit();  // throws std::runtime_error

 private:
  std::filesystem::path name_;    // as the user gave it, for messages
  std::filesystem::path target_;  // the file it replaces
  std::filesystem::path temporary_;
  std::ofstream stream_;
  bool committed_ = false;
  bool direct_ = false;  // writing straight into a device or pipe
};

// The file that an output named `path` replaces: `path` with its symbolic links followed (a
// dangling link gives the path it points to, which is then created).
std::filesystem::path output_target(const std::filesystem::path& path);

// Gives a temporary file the permissions of the regular file it is to replace, if there is one.
void keep_permissions(const std::filesystem::path& target, const std::filesystem::path& temporary);

// The temporary name beside `target` that this process writes it under.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes the bytes to `path` whole or not at all. Throws std::runtime_error.
void write_file(const std::filesystem::path& path, std::span<const u8> bytes);

// Writes every file into `dir`: each goes to its temporary first, and they replace their targets
// only when all are written. Throws std::runtime_error.
void write_files(const std::filesystem::path& dir,
                 const std::vector<std::pair<std::string, std::vector<u8>>>& files);

}  // namespace sp
