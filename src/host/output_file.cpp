#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace sp {

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
  std::error_code ec;
  const auto status = std::filesystem::status(target_, ec);
  direct_ = !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
            !std::filesystem::is_directory(status);
  if (std::filesystem::is_directory(status)) {
    throw std::runtime_error("cannot write " + target_.string() + ": it is a folder");
  }
  temporary_ = target_;
  if (!direct_) temporary_ += ".partial-" + std::to_string(::getpid());
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
  }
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
  if (!stream_) throw std::runtime_error("cannot write " + target_.string() + ": write failed");
  committed_ = direct_;
  if (direct_) return;
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) {
    throw std::runtime_error("cannot write " + target_.string() + ": " + error.message());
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
