/*
 * Writes outputs under a temporary name and renames them over their targets on commit. OutputFile
 * streams into the path that TemporaryPath chose and closes the stream before the rename. An
 * exception on the way skips the commit, and the destructor then removes the temporary file.
 */
#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace sp {

namespace fs = std::filesystem;

fs::path output_target(const fs::path& path) {
  fs::path target = path;
  std::error_code ec;
  // As many links as the system follows (its ELOOP limit); a longer chain is left as it is.
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: out/a linking to b gives out/b.
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

TemporaryPath::TemporaryPath(std::filesystem::path target)
    : name_(std::move(target)), target_(output_target(name_)) {
  std::error_code ec;
  const auto status = std::filesystem::status(target_, ec);
  if (std::filesystem::is_directory(status)) {
    throw std::runtime_error("cannot write " + name_.string() + ": it is a folder");
  }
  direct_ = !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
  path_ = target_;
  // Staying in the target's folder keeps the rename within one file system. In process 123,
  // out.png is written as out.png.partial-123.
  if (!direct_) path_ += ".partial-" + std::to_string(::getpid());
}

// The source is marked committed so that its destructor does not remove the file this object now
// holds.
TemporaryPath::TemporaryPath(TemporaryPath&& other) noexcept
    : name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      committed_(std::exchange(other.committed_, true)),
      direct_(other.direct_) {}

TemporaryPath::~TemporaryPath() {
  // For a direct target, path_ is the device or pipe itself and must not be removed.
  if (committed_ || direct_) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void TemporaryPath::commit() {
  committed_ = direct_;
  if (direct_) return;
  std::error_code error;
  // The file replaced keeps its permissions.
  const auto replaced = fs::status(target_, error);
  if (!error && fs::is_regular_file(replaced)) {
    fs::permissions(path_, replaced.permissions(), error);
  }
  std::filesystem::rename(path_, target_, error);
  if (error) {
    throw std::runtime_error("cannot write " + name_.string() + ": " + error.message());
  }
  // Set only after the rename, so that a failure above leaves the destructor to clean up.
  committed_ = true;
}

OutputFile::OutputFile(std::filesystem::path target) : temporary_(std::move(target)) {
  stream_.open(temporary_.path(), std::ios::binary | std::ios::trunc);
  if (!stream_) {
    throw std::runtime_error("cannot write " + temporary_.target().string() + ": " +
                             std::strerror(errno));
  }
}

void OutputFile::commit() {
  stream_.flush();
  stream_.close();
  // A failed write stays recorded in the stream, and closing adds errors from buffered bytes, so
  // callers need not check each write.
  if (!stream_) {
    throw std::runtime_error("cannot write " + temporary_.target().string() + ": write failed");
  }
  temporary_.commit();
}

void write_file(const std::filesystem::path& path, std::span<const u8> bytes) {
  OutputFile out(path);
  out.stream().write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
  out.commit();
}

void write_files(const std::filesystem::path& dir,
                 const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
  // OutputFile cannot be moved, hence the pointers. If one fails to open, the exception comes
  // before the first commit, when nothing has been renamed.
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (const auto& [name, bytes] : files) {
    outputs.push_back(std::make_unique<OutputFile>(dir / name));
    outputs.back()->stream().write(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
  }
  for (auto& output : outputs) output->commit();
}

}  // namespace sp
