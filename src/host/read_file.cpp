/*
 * Reads a whole file into memory, or returns nothing and puts the reason in error. An empty file
 * gives an empty vector, not a failure.
 */
#include "host/read_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sp {

std::optional<std::vector<u8>> read_binary_file(const std::filesystem::path& path,
                                                std::string& error) {
  std::error_code ec;
  // Tested first because opening a folder for reading can succeed on some systems.
  if (std::filesystem::is_directory(path, ec)) {
    error = "it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace sp
