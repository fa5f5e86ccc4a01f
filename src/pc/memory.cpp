#include "pc/memory.h"

#include <algorithm>
#include <cstring>

namespace sp {

void Memory::copy_ascending(FarPtr dst, FarPtr src, u32 count) {
  while (count > 0) {
    // A chunk in which neither offset wraps.
    constexpr u32 kSegment = machine::kSegmentSize;
    const u32 n = std::min({count, kSegment - dst.offset, kSegment - src.offset});
    const u32 d = dst.linear();
    const u32 s = src.linear();
    const bool forward_overlap = d > s && d < s + n;  // the loop would read bytes it wrote
    if (forward_overlap || d + n > kSize || s + n > kSize) {
      for (u32 k = 0; k < n; ++k) bytes_[(d + k) & 0xFFFFF] = bytes_[(s + k) & 0xFFFFF];
    } else {
      std::memmove(&bytes_[d], &bytes_[s], n);
    }
    count -= n;
    dst.offset = static_cast<u16>(dst.offset + n);
    src.offset = static_cast<u16>(src.offset + n);
  }
}

}  // namespace sp
