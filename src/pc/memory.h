// The emulated PC's 1 MiB of real-mode address space.
//
// Every access is segment:offset with a 16-bit offset that wraps inside its segment, exactly as
// on the 8086, and the linear address wraps at 1 MiB; no access can leave the array, whatever a
// malformed show makes the player compute.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "pc/machine.h"
#include "pc/types.h"

namespace sp {

class Memory {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 20;

  Memory() : bytes_(std::make_unique<u8[]>(kSize)) {}

  u8 read8(u16 segment, u16 offset) const { return bytes_[FarPtr{segment, offset}.linear()]; }
  void write8(u16 segment, u16 offset, u8 value) {
    const u32 linear = FarPtr{segment, offset}.linear();
    bytes_[linear] = value;
    mark_block(linear / kMarkBlock);
    if (write_watch_) [[unlikely]]
      write_watch_(linear, value);
  }
  // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
  u16 read16(u16 segment, u16 offset) const {
    return static_cast<u16>(read8(segment, offset) | read8(segment, u16(offset + 1)) << 8);
  }
  void write16(u16 segment, u16 offset, u16 value) {
    write8(segment, offset, static_cast<u8>(value));
    write8(segment, u16(offset + 1), static_cast<u8>(value >> 8));
  }

  // Direct access for reading blocks that the caller has checked stay inside one segment.
  const u8* at(u16 segment, u16 offset) const { return &bytes_[FarPtr{segment, offset}.linear()]; }

  // True when count bytes from segment:offset lie inside the segment without wrapping.
  static constexpr bool fits(u16 offset, std::size_t count) {
    return offset + count <= machine::kSegmentSize;
  }

  // The byte loop `for k < count: dst[k] = src[k]`, ascending, each offset wrapping inside its
  // segment; done with block moves wherever that gives the same result.
  void copy_ascending(FarPtr dst, FarPtr src, u32 count);

  // Observes every byte stored through write8 and write16 (block moves are not seen), in order: how
  // the two words of an interrupt vector are written, for instance.
  using WriteWatch = std::function<void(u32 linear, u8 value)>;
  void set_write_watch(WriteWatch watch) { write_watch_ = std::move(watch); }

  std::span<u8> all() { return {bytes_.get(), kSize}; }
  std::span<const u8> all() const { return {bytes_.get(), kSize}; }

  // --- what was written, for a reader that keeps a copy of video memory (the trace's CRC): every
  // store marks the 64-byte block it reaches, and take_written() hands out the runs of blocks
  // marked since they were last taken. Every writer of this class marks: write8, write16,
  // copy_ascending, writable() and mark_written(). Stores through all() are not marked: it is for
  // reading, and for a writer that marks what it stores itself (the 8086 core, which marks its
  // stores to video memory, A0000h-BFFFFh, and none of its others) or that is no PC (the show
  // builder's workspace). One reader takes the marks.
  static constexpr u32 kMarkBlock = 64;

  // [first, end) bytes from a pointer's offset.
  struct ByteRange {
    std::size_t first = 0;
    std::size_t end = 0;
  };

  // A pointer for block moves into segment:offset and on, which the caller has checked stay
  // inside memory; the bytes of `written` (offsets from segment:offset) are marked written now, so
  // a caller that stores through it after a frame has passed takes it again.
  u8* writable(u16 segment, u16 offset, std::span<const ByteRange> written);
  // The same for one range: the `count` bytes from segment:offset.
  u8* writable(u16 segment, u16 offset, std::size_t count) {
    const ByteRange all{0, count};
    return writable(segment, offset, std::span(&all, 1));
  }
  // Marks the `count` bytes from `linear` written (they wrap at 1 MiB).
  void mark_written(u32 linear, std::size_t count);

  // Calls take(first, end) for each run of blocks in [linear, linear + count) written since they
  // were last taken, in order, as addresses cut to the range (it must not wrap at 1 MiB), and marks
  // them unwritten. At the start every block counts as written.
  template <typename Take>
  void take_written(u32 linear, u32 count, Take take);

 private:
  static constexpr std::size_t kMarkWords = kSize / kMarkBlock / 64;
  void mark_block(u32 block) { written_[block / 64] |= std::uint64_t{1} << (block % 64); }

  std::unique_ptr<u8[]> bytes_;
  WriteWatch write_watch_;
  // One bit for each block, set when it is written.
  std::array<std::uint64_t, kMarkWords> written_ = filled_marks();
  static constexpr std::array<std::uint64_t, kMarkWords> filled_marks() {
    std::array<std::uint64_t, kMarkWords> all{};
    for (auto& word : all) word = ~std::uint64_t{0};
    return all;
  }
};

template <typename Take>
void Memory::take_written(u32 linear, u32 count, Take take) {
  const u32 end = linear + count;
  const u32 last_block = (end + kMarkBlock - 1) / kMarkBlock;  // one past
  u32 run_first = 0;
  u32 run_end = 0;  // the run being gathered, in blocks; empty when equal
  for (u32 block = linear / kMarkBlock; block < last_block;) {
    const u32 word_first = block / 64 * 64;
    std::uint64_t mask = ~std::uint64_t{0} << (block - word_first);
    if (last_block - word_first < 64) mask &= (std::uint64_t{1} << (last_block - word_first)) - 1;
    std::uint64_t bits = written_[block / 64] & mask;
    written_[block / 64] &= ~mask;
    while (bits != 0) {
      // The next run of set bits in the word: from its lowest set bit to the next clear one.
      const int low = std::countr_zero(bits);
      const int length = std::countr_one(bits >> low);
      const u32 first = word_first + static_cast<u32>(low);
      if (run_end != first) {
        if (run_end > run_first) {
          take(std::max(run_first * kMarkBlock, linear), std::min(run_end * kMarkBlock, end));
        }
        run_first = first;
      }
      run_end = first + static_cast<u32>(length);
      bits = length == 64 ? 0 : bits & ~(((std::uint64_t{1} << length) - 1) << low);
    }
    block = word_first + 64;
  }
  if (run_end > run_first) {
    take(std::max(run_first * kMarkBlock, linear), std::min(run_end * kMarkBlock, end));
  }
}

}  // namespace sp
