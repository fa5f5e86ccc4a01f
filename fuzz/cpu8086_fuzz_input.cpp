// One fuzz input: random program code and data on the 8086 core, headless, with keys.
//
// The input is 16 bytes of keys (frame, byte pairs); 8 bytes of the header's entry and stack
// (IP, CS, SP, SS, little-endian words, relative to the image as in the header: any CS:IP and
// SS:SP); a byte of relocation count (up to 8) and that many relocation entries of 4 bytes
// (offset, segment); then the code region (where debug-register, self-modifying and any other
// code goes), then patches of (image offset high, middle, low, value) onto the rest of the image.
// The show is played however it breaks the limits (as with --force), with a short frame and work
// budget so that runaway code ends quickly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/cpu8086_fuzz_input.h"

#include "cpu8086/cpu8086_core.h"
#include "run/session.h"
#include "show/builder.h"

namespace sp {
namespace {

// Takes n bytes off the front of the input (fewer when it ends first).
std::vector<u8> take(const uint8_t*& data, size_t& size, std::size_t n) {
  n = std::min(n, size);
  std::vector<u8> bytes(data, data + n);
  data += n;
  size -= n;
  return bytes;
}

}  // namespace

void play_cpu8086_fuzz_input(const uint8_t* data, size_t size) {
  static const std::vector<u8> base = ShowBuilder().executable();
  const std::size_t image = ShowBuilder::standard_header().size();
  KeySchedule keys;
  const auto key_bytes = take(data, size, 16);
  for (std::size_t i = 0; i + 1 < key_bytes.size(); i += 2) {
    keys.at_frame[key_bytes[i] % 12u].push_back(key_bytes[i + 1]);
  }

  std::vector<u8> bytes = base;
  bytes[0x06] = bytes[0x07] = 0;  // no relocations unless the input has some
  const auto entry = take(data, size, 8);
  constexpr std::size_t kEntryFields[] = {0x14, 0x16, 0x10, 0x0E};  // IP, CS, SP, SS
  for (std::size_t i = 0; i + 1 < entry.size(); i += 2) {
    bytes[kEntryFields[i / 2]] = entry[i];
    bytes[kEntryFields[i / 2] + 1] = entry[i + 1];
  }
  const auto count = take(data, size, 1);
  if (!count.empty()) {
    constexpr std::size_t kMaxRelocations = 8;  // the header's table at 40h has room for them
    const auto table = take(data, size, (count[0] % (kMaxRelocations + 1)) * 4);
    bytes[0x06] = static_cast<u8>(table.size() / 4);
    bytes[0x18] = 0x40;
    bytes[0x19] = 0;
    std::copy(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(table.size() / 4 * 4),
              bytes.begin() + 0x40);
  }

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
  options.instructions_per_frame = 200'000;
  options.keys = std::move(keys);
  Session session(file, std::move(options));
  session.run();
}

}  // namespace sp
