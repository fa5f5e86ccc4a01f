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
    mark_written(d, n);
    count -= n;
    dst.offset = static_cast<u16>(dst.offset + n);
    src.offset = static_cast<u16>(src.offset + n);
  }
}

u8* Memory::writable(u16 segment, u16 offset, std::span<const ByteRange> written) {
  const u32 linear = FarPtr{segment, offset}.linear();
  // Ranges that meet in a block are marked as one: a path of many short ranges (the scroller's)
  // costs a mark for each run of blocks, not for each range.
  std::size_t from = 0;
  std::size_t to = 0;  // the ranges gathered, as offsets; empty when equal
  for (const ByteRange& range : written) {
    if (range.end <= range.first) continue;
    const std::size_t first = range.first;
    if (to > from && (linear + first) / kMarkBlock <= (linear + to - 1) / kMarkBlock + 1 &&
        first >= from) {
      to = std::max(to, range.end);
      continue;
    }
    if (to > from) mark_written(linear + static_cast<u32>(from), to - from);
    from = first;
    to = range.end;
  }
  if (to > from) mark_written(linear + static_cast<u32>(from), to - from);
  return &bytes_[linear];
}

void Memory::mark_written(u32 linear, std::size_t count) {
  if (count == 0) return;
  linear &= kSize - 1;
  if (linear + count > kSize) {  // wraps at 1 MiB
    const std::size_t before = kSize - linear;
    mark_written(0, count - before);
    count = before;
  }
  const u32 first = linear / kMarkBlock;
  const u32 end = static_cast<u32>((linear + count + kMarkBlock - 1) / kMarkBlock);
  for (u32 word = first / 64; word * 64 < end; ++word) {
    const u32 from = std::max(first, word * 64) - word * 64;
    const u32 to = std::min(end, word * 64 + 64) - word * 64;
    const std::uint64_t high = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    written_[word] |= high & (~std::uint64_t{0} << from);
  }
}

}  // namespace sp
