// One input of the 8086 core's fuzz target, shared with the regression tests of what it found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sp {
void play_cpu8086_fuzz_input(const uint8_t* data, size_t size);
}  // namespace sp
