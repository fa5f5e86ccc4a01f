// One fuzz input: opening, validating and a forced headless run of a show.
//
// The first input byte chooses what the rest is: a whole file (the container and its limits), or
// patches onto a valid show's data area, so that the fuzzer spends its time in the player rather
// than in finding the 191,358-byte layout. Keys come from the input too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/player_fuzz_input.h"
#include "host/session.h"
#include "show/builder.h"
#include "show/validate.h"

namespace sp {
namespace {

const std::vector<u8>& base_show() {
  static const std::vector<u8> bytes = [] {
    ShowBuilder b;
    b.effects(2, 2, 2).fade_steps(8, 8);
    return b.executable();
  }();
  return bytes;
}

void play(const ShowFile& file, KeySchedule keys) {
  SessionOptions options;
  options.frame_limit = 200;
  options.keys = std::move(keys);
  options.validated = !has_errors(validate_show_file(file));
  Session session(file, std::move(options));
  session.run();
}

}  // namespace

void play_fuzz_input(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const u8 mode = data[0];
  ++data;
  --size;
  KeySchedule keys;
  // Up to 8 key bytes at frames from the next 16 bytes.
  for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
    keys.at_frame[data[i] * 2u].push_back(data[i + 1]);
  }
  std::vector<u8> bytes;
  if (mode & 1) {
    bytes = base_show();
    // Patches of (data offset high, low, value) onto the data area, after the key bytes.
    for (std::size_t i = 16; i + 2 < size; i += 3) {
      const std::size_t offset =
          224 + image::kDataArea + (data[i] << 8 | data[i + 1]) % image::kDataAreaSize;
      bytes[offset] = data[i + 2];
    }
  } else {
    bytes.assign(data, data + size);
  }
  try {
    const ShowFile file = parse_show_file(bytes);
    play(file, std::move(keys));
  } catch (const MalformedShow&) {
  }
}

}  // namespace sp
