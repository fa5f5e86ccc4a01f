// One fuzz input: random program code and data on the 8086 core, headless, with keys.
//
// The input is 16 bytes of keys (frame, byte pairs), then the code region, then patches of
// (image offset high, middle, low, value) onto the rest of the image. The show is played
// however it breaks the limits (as with --force), with a short frame and instruction budget so
// that runaway code ends quickly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/cpu8086_fuzz_input.h"

#include "cpu8086/cpu8086_core.h"
#include "run/session.h"
#include "show/builder.h"

namespace sp {

void play_cpu8086_fuzz_input(const uint8_t* data, size_t size) {
  static const std::vector<u8> base = ShowBuilder().executable();
  const std::size_t image = ShowBuilder::standard_header().size();
  KeySchedule keys;
  for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
    keys.at_frame[data[i] % 12u].push_back(data[i + 1]);
  }
  const std::size_t skip = std::min<std::size_t>(size, 16);
  data += skip;
  size -= skip;

  std::vector<u8> bytes = base;
  const std::size_t code = std::min(size, image::kCodeSize);
  std::copy(data, data + code, bytes.begin() + static_cast<std::ptrdiff_t>(image));
  for (std::size_t i = code; i + 3 < size; i += 4) {
    const std::size_t offset = (data[i] << 16 | data[i + 1] << 8 | data[i + 2]) % image::kSize;
    bytes[image + offset] = data[i + 3];
  }

  const ShowFile file = parse_show_file(bytes);
  SessionOptions options;
  options.core = make_cpu8086_core;
  options.frame_limit = 12;
  options.instructions_per_frame = 20'000;
  options.keys = std::move(keys);
  Session session(file, std::move(options));
  session.run();
}

}  // namespace sp
