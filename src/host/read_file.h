// Reading a whole input file, with the reason when it cannot be read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp {

// The file's bytes, or nothing with `error` saying why ("No such file or directory", "it is a
// folder", ...).
std::optional<std::vector<u8>> read_binary_file(const std::filesystem::path& path,
                                                std::string& error);

}  // namespace sp
