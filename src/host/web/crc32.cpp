// The browser build's back end of crc32(): the reflected polynomial EDB88320h, eight bytes a step
// through eight tables (slicing by 8), then the bytes that remain one at a time. WebAssembly is
// little-endian, as the tables assume. The browser build links no compression library.
//
// WebAssembly has no carry-less multiply to fold many bytes a step; the frame trace does not need
// one, as it takes the CRC of video memory only over what changed (run/trace.h).
#include "util/crc32.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace sp {
namespace {

using Table = std::array<u32, 256>;
using Tables = std::array<Table, 8>;

// Table 0 is the one-byte step; table k advances a byte k more zero bytes.
constexpr Tables make_tables() {
  Tables t{};
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (u32 i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  }
  return t;
}

constexpr Tables kTables = make_tables();

// The register c after the bytes (no inversion before or after).
u32 advance(u32 c, const u8* p, std::size_t n) {
  const auto& t = kTables;
  for (; n >= 8; p += 8, n -= 8) {
    u32 lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

}  // namespace

u32 crc32(std::span<const u8> bytes) {
  return advance(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

u32 crc32_update(u32 previous, std::span<const u8> bytes) {
  return advance(previous ^ 0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

u32 crc32_register(std::span<const u8> bytes) {
  return advance(0, bytes.data(), bytes.size());
}

}  // namespace sp
