#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace sp {

namespace fs = std::filesystem;

fs::path output_target(const fs::path& path) {
  fs::path target = path;
  std::error_code ec;
  // As many links as the system follows (its ELOOP limit); a longer chain is left as it is.
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

void keep_permissions(const fs::path& target, const fs::path& temporary) {
  std::error_code ec;
  const auto status = fs::status(target, ec);
  if (ec || !fs::is_regular_file(status)) return;
  fs::permissions(temporary, status.permissions(), ec);
}

fs::path temporary_path_for(const fs::path& target) {
  fs::path temporary = target;
  temporary += ".partial-" + std::to_string(::getpid());
  return temporary;
}

OutputFile::OutputFile(std::filesystem::path target)
    : name_(std::move(target)), target_(output_target(name_)) {
  std::error_code ec;
  const auto status = std::filesystem::status(target_, ec);
  direct_ = !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
            !std::filesystem::is_directory(status);
  if (std::filesystem::is_directory(status)) {
    throw std::runtime_error("cannot write " + name_.string() + ": it is a folder");
  }
  temporary_ = direct_ ? target_ : temporary_path_for(target_);
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    throw std::runtime_error("cannot write " + name_.string() + ": " + std::strerror(errno));
  }
  if (!direct_) keep_permissions(target_, temporary_);
}

OutputFile::~OutputFile() {
  if (committed_ || direct_) return;
  stream_.close();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void OutputFile::commit() {
  stream_.flush();
  stream_.close();
  if (!stream_) throw std::runtime_error("cannot write " + name_.string() + ": write failed");
  committed_ = direct_;
  if (direct_) return;
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) {
    throw std::runtime_error("cannot write " + name_.string() + ": " + error.message());
  }
  committed_ = true;
}

void write_file(const std::filesystem::path& path, std::span<const u8> bytes) {
  OutputFile out(path);
  out.stream().write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
  out.commit();
}

void write_files(const std::filesystem::path& dir,
                 const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (const auto& [name, bytes] : files) {
    outputs.push_back(std::make_unique<OutputFile>(dir / name));
    outputs.back()->stream().write(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
  }
  for (auto& output : outputs) output->commit();
}

}  // namespace sp
