// src/files: files in and out, for every program and host: inputs read bounded (read_file.h),
// outputs written whole or not at all (this file), PNG images (png_image.h) and a composed screen
// as a PNG file (png_file.h).
//
// Files written whole or not at all: the bytes go to a temporary file beside the target, which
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

// The path to write instead of the target (for a writer that opens the file itself, such as
// ffmpeg). Movable, so that many can wait for one commit each.
class TemporaryPath {
 public:
  explicit TemporaryPath(std::filesystem::path target);  // throws std::runtime_error for a folder
  TemporaryPath(TemporaryPath&& other) noexcept;
  TemporaryPath& operator=(TemporaryPath&&) = delete;
  ~TemporaryPath();

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& target() const { return name_; }  // as the user named it
  void commit();                                                 // throws std::runtime_error

 private:
  std::filesystem::path name_;
  std::filesystem::path target_;  // the file it replaces: name_ with its links followed
  std::filesystem::path path_;
  bool committed_ = false;
  bool direct_ = false;  // writing straight into a device or pipe
};

// A temporary path with the stream that writes it.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);  // throws std::runtime_error
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  void commit();  // throws std::runtime_error

 private:
  TemporaryPath temporary_;
  std::ofstream stream_;  // closed before the temporary file is removed
};

// The file that an output named `path` replaces: `path` with its symbolic links followed (a
// dangling link gives the path it points to, which is then created). A link into /proc
// (/dev/stdout) is not followed: the file it names is open already and is written in place.
std::filesystem::path output_target(const std::filesystem::path& path);

// Writes the bytes to `path` whole or not at all. Throws std::runtime_error.
void write_file(const std::filesystem::path& path, std::span<const u8> bytes);

// Writes every file into `dir`: each goes to its temporary first, and they replace their targets
// only when all are written. Throws std::runtime_error.
void write_files(const std::filesystem::path& dir,
                 const std::vector<std::pair<std::string, std::vector<u8>>>& files);

}  // namespace sp
