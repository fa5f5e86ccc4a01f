// A composed screen as a PNG file, written whole or not at all.
#pragma once

#include <filesystem>

#include "screen/compose.h"

namespace sp {

void write_png(const std::filesystem::path& path, const ComposedScreen& screen);  // throws
                                                                                  // runtime_error

}  // namespace sp
