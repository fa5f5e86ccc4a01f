// One input of the player's fuzz target, shared with the regression tests of what it found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sp {
void play_fuzz_input(const uint8_t* data, size_t size);
}  // namespace sp
