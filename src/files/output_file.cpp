#include "files/output_file.h"

#include <sys/stat.h>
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
    // A link into /proc (/dev/stdout, /dev/fd/N) names a file this process has open: it stays
    // a link, and the output is written through it in place.
    if (ec || link.string().rfind("/proc/", 0) == 0) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

namespace {

// The file written takes the permissions of the regular file it is about to replace.
void keep_permissions(const fs::path& written, const fs::path& replaced) {
  std::error_code ec;
  const auto status = fs::status(replaced, ec);
  if (!ec && fs::is_regular_file(status)) fs::permissions(written, status.permissions(), ec);
}

}  // namespace

TemporaryPath::TemporaryPath(std::filesystem::path target)
    : name_(std::move(target)), target_(output_target(name_)) {
  std::error_code ec;
  const auto status = std::filesystem::status(target_, ec);
  if (std::filesystem::is_directory(status)) {
    throw std::runtime_error("cannot write " + name_.string() + ": it is a folder");
  }
  direct_ = (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) ||
            std::filesystem::is_symlink(target_, ec);
  path_ = target_;
  if (!direct_) path_ += ".partial-" + std::to_string(::getpid());
}

TemporaryPath::TemporaryPath(TemporaryPath&& other) noexcept
    : name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      committed_(std::exchange(other.committed_, true)),
      direct_(other.direct_) {}

TemporaryPath::~TemporaryPath() {
  if (committed_ || direct_) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void TemporaryPath::commit() {
  committed_ = direct_;
  if (direct_) return;
  keep_permissions(path_, target_);
  std::error_code error;
  std::filesystem::rename(path_, target_, error);
  if (error) {
    throw std::runtime_error("cannot write " + name_.string() + ": " + error.message());
  }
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
  // Every file is written whole into a folder of their own first; only then are they moved in,
  // so that a write that fails (a full disk, a device in the way) leaves the folder as it was.
  struct Move {
    fs::path from, name, target;
  };
  std::vector<Move> moves;
  for (const auto& [name, bytes] : files) {
    const fs::path named = dir / name;
    const fs::path target = output_target(named);
    std::error_code ec;
    const auto status = fs::status(target, ec);
    if ((!ec && fs::exists(status) && !fs::is_regular_file(status)) || fs::is_symlink(target, ec)) {
      throw std::runtime_error("cannot write " + named.string() + ": it is " +
                               (fs::is_directory(status) ? "a folder" : "not a regular file"));
    }
    moves.push_back({{}, named, target});
  }
  const fs::path staging = dir / (".partial-" + std::to_string(::getpid()));
  std::error_code ec;
  if (!fs::create_directory(staging, ec)) {
    throw std::runtime_error(
        "cannot write into " + dir.string() + ": " +
        (ec ? ec.message() : "a folder " + staging.string() + " is in the way"));
  }
  struct RemoveStaging {
    fs::path path;
    ~RemoveStaging() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove_staging{staging};
  for (std::size_t i = 0; i < files.size(); ++i) {
    moves[i].from = staging / std::to_string(i);
    std::ofstream out(moves[i].from, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(files[i].second.data()),
              static_cast<std::streamsize>(files[i].second.size()));
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + moves[i].name.string() + ": " +
                               std::strerror(errno));
    }
  }
  // A move that cannot be made (a link to a folder that is gone, or to another file system) is
  // found before any file is moved.
  struct stat staged {};
  ::stat(staging.c_str(), &staged);
  for (const Move& move : moves) {
    const fs::path parent = move.target.has_parent_path() ? move.target.parent_path() : ".";
    struct stat there {};
    if (::stat(parent.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) {
      throw std::runtime_error("cannot write " + move.name.string() + ": no folder " +
                               parent.string());
    }
    if (there.st_dev != staged.st_dev) {
      throw std::runtime_error("cannot write " + move.name.string() + ": it links to " +
                               move.target.string() + ", on another file system");
    }
  }
  for (const Move& move : moves) {
    keep_permissions(move.from, move.target);
    fs::rename(move.from, move.target, ec);
    if (ec) throw std::runtime_error("cannot write " + move.name.string() + ": " + ec.message());
  }
}

}  // namespace sp
