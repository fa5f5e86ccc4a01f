// Machine widths, as the DOS program sees them: everything is 8 or 16 bits wide and wraps.
#pragma once

#include <cstdint>

namespace sp {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using s16 = std::int16_t;
using u32 = std::uint32_t;

// A real-mode far address, segment:offset.
struct FarPtr {
  u16 segment = 0;
  u16 offset = 0;
  constexpr u32 linear() const { return (u32{segment} * 16 + offset) & 0xFFFFF; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace sp
