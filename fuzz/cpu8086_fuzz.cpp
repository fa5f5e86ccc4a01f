// libFuzzer entry of the 8086 core's fuzz target.
#include "fuzz/cpu8086_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::play_cpu8086_fuzz_input(data, size);
  return 0;
}
