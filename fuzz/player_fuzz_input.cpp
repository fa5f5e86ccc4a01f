// One fuzz input: opening, validating and a headless run of a show. A valid show plays twice,
// on the fast and on the exact path, and the two traces must be the same; an invalid one plays
// forced, on the exact path.
//
// The first input byte chooses what the rest is: a whole file (the container and its limits), or
// patches onto a valid show's data area, so that the fuzzer spends its time in the player rather
// than in finding the 191,358-byte layout. Keys come from the input too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/player_fuzz_input.h"
#include "run/session.h"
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

std::string trace_of(const ShowFile& file, const KeySchedule& keys, bool fast_paths) {
  SessionOptions options;
  options.frame_limit = 200;
  options.keys = keys;
  options.fast_paths = fast_paths;
  Session session(file, std::move(options));
  std::ostringstream trace;
  session.set_trace(&trace);
  const RunResult result = session.run();
  return trace.str() + result.halted;
}

void play(const ShowFile& file, const KeySchedule& keys) {
  if (has_errors(validate_show_file(file))) {
    trace_of(file, keys, false);
    return;
  }
  const std::string fast = trace_of(file, keys, true);
  const std::string exact = trace_of(file, keys, false);
  if (fast != exact) {
    std::fprintf(stderr, "the fast path and the exact path differ:\n--- fast\n%s--- exact\n%s",
                 fast.c_str(), exact.c_str());
    std::abort();
  }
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
    play(file, keys);
  } catch (const MalformedShow&) {
  }
}

}  // namespace sp
