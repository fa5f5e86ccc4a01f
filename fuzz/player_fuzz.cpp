// libFuzzer entry of the player's fuzz target.
#include "fuzz/player_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::play_fuzz_input(data, size);
  return 0;
}
