// The CRC-32's linear side, shared by both back ends of crc32(): a register moved on by zero bytes,
// by tables that each move it 2^k bytes.
#include <array>

#include "util/crc32.h"

namespace sp {
namespace {

using Table = std::array<std::array<u32, 256>, 4>;  // one table per byte of the register

// The register moved one zero byte on.
constexpr u32 one_zero_byte(u32 c) {
  for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

u32 move_on(const Table& t, u32 c) {
  return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
}

// Table k moves a register 2^k zero bytes on: the move is linear, so it is the XOR of the moves
// of the register's four bytes, each looked up.
struct Shifts {
  static constexpr int kCount = 24;  // up to 16 MiB a step
  std::array<Table, kCount> tables;
  Shifts() {
    for (int j = 0; j < 4; ++j) {
      for (u32 i = 0; i < 256; ++i) tables[0][j][i] = one_zero_byte(i << (8 * j));
    }
    for (int k = 1; k < kCount; ++k) {
      for (int j = 0; j < 4; ++j) {
        for (u32 i = 0; i < 256; ++i) {
          tables[k][j][i] = move_on(tables[k - 1], move_on(tables[k - 1], i << (8 * j)));
        }
      }
    }
  }
};

}  // namespace

u32 crc32_shift(u32 reg, std::size_t count) {
  static const Shifts shifts;
  for (int k = 0; count != 0 && k < Shifts::kCount - 1; ++k, count >>= 1) {
    if (count & 1) reg = move_on(shifts.tables[k], reg);
  }
  for (; count != 0; --count) reg = move_on(shifts.tables[Shifts::kCount - 1], reg);
  return reg;
}

}  // namespace sp
