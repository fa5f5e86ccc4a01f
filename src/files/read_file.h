// Reading input files, bounded: no input is read further than the most it can use, so a stream
// that never ends (/dev/zero) or a huge file costs no more than a real input. A FIFO with no
// writer waits for one, as `cat` would.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp {

// The file's bytes, or nothing with `error` saying why ("No such file or directory", "it is a
// folder", "it is larger than 1,048,576 bytes, the most read of a project text", ...). A file
// longer than `cap` bytes is refused after reading cap + 1 of them; `kind` names what the cap is
// for.
std::optional<std::vector<u8>> read_binary_file(const std::filesystem::path& path, std::size_t cap,
                                                const char* kind, std::string& error);

// The part of a show executable that the player uses: its header and at most the largest image
// (the rest of a longer file is not read). `goes_on` tells that the file has bytes past them.
struct ShowFileBytes {
  std::vector<u8> bytes;
  bool goes_on = false;
};
std::optional<ShowFileBytes> read_show_file_bytes(const std::filesystem::path& path,
                                                  std::string& error);

// The same read of standard input, which stays open: a stream longer than a show costs no more
// than a show. A terminal is refused, as no show is typed in.
std::optional<ShowFileBytes> read_show_standard_input(std::string& error);

}  // namespace sp
