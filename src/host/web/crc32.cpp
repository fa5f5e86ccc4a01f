// The browser build's back end of crc32(): the reflected polynomial EDB88320h, eight bytes a step
// through eight tables (slicing by 8), then the bytes that remain one at a time. WebAssembly is
// little-endian, as the tables assume. The browser build links no compression library.
//
// WebAssembly has no carry-less multiply to fold many bytes a step, so a frame's 64,000 bytes of
// video memory would cost most of a headless run's time. Yet from one frame to the next only a
// few places of them change (the scroller's band, a tile): the back end keeps the last long input
// it was given, block by block with each block's CRC register, and runs the tables only over the
// blocks that differ from it. The blocks' registers make the whole one by the CRC's linearity:
// the register after A then B is the register after A moved on by |B| zero bytes, XOR the register
// of B alone from zero. The browser build runs on one thread, which the kept input assumes.
#include "util/crc32.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Blocks of the kept input; an input shorter than kKeptFrom bytes is not kept.
constexpr std::size_t kBlock = 256;
constexpr std::size_t kKeptFrom = 16 * kBlock;

// A register moved on by kBlock zero bytes: a linear map, one table per byte of the register.
struct BlockShift {
  std::array<Table, 4> t{};
  BlockShift() {
    const u8 zeros[kBlock] = {};
    for (std::size_t k = 0; k < 4; ++k) {
      for (u32 i = 0; i < 256; ++i) t[k][i] = advance(i << (8 * k), zeros, kBlock);
    }
  }
  u32 operator()(u32 c) const {
    return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
  }
};

bool same_block(const u8* a, const u8* b) {
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < kBlock; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

// The last long input and the register of each of its whole blocks, from zero.
struct Kept {
  std::vector<u8> bytes;
  std::vector<u32> registers;
};

}  // namespace

u32 crc32(std::span<const u8> bytes) {
  const u8* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < kKeptFrom) return advance(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu;

  static const BlockShift shift;
  static Kept kept;
  const std::size_t blocks = n / kBlock;
  const bool fresh = kept.bytes.size() != n;
  if (fresh) {
    kept.bytes.resize(n);
    kept.registers.resize(blocks);
  }
  u32 c = 0xFFFFFFFFu;
  for (std::size_t b = 0; b < blocks; ++b) {
    const u8* block = p + b * kBlock;
    u8* copy = kept.bytes.data() + b * kBlock;
    if (fresh || !same_block(block, copy)) {
      std::memcpy(copy, block, kBlock);
      kept.registers[b] = advance(0, block, kBlock);
    }
    c = shift(c) ^ kept.registers[b];
  }
  return advance(c, p + blocks * kBlock, n - blocks * kBlock) ^ 0xFFFFFFFFu;
}

u32 crc32_update(u32 previous, std::span<const u8> bytes) {
  return advance(previous ^ 0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

}  // namespace sp
