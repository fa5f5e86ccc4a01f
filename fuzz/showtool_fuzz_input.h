// One input of showtool's fuzz target, shared with the regression tests of what it found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sp {
void read_showtool_fuzz_input(const uint8_t* data, size_t size);
}  // namespace sp
