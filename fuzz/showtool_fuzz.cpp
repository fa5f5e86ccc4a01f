// libFuzzer entry of showtool's readers.
#include "fuzz/showtool_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::read_showtool_fuzz_input(data, size);
  return 0;
}
