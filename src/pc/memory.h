// The emulated PC's 1 MiB of real-mode address space.
//
// Every access is segment:offset with a 16-bit offset that wraps inside its segment, exactly as
// on the 8086, and the linear address wraps at 1 MiB; no access can leave the array, whatever a
// malformed show makes the player compute.
#pragma once

#include <cstddef>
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

  // Direct access for block moves that the caller has checked stay inside one segment.
  u8* at(u16 segment, u16 offset) { return &bytes_[FarPtr{segment, offset}.linear()]; }
  const u8* at(u16 segment, u16 offset) const { return &bytes_[FarPtr{segment, offset}.linear()]; }

  // True when count bytes from segment:offset lie inside the segment without wrapping.
  static constexpr bool fits(u16 offset, std::size_t count) {
    return offset + count <= machine::kSegmentSize;
  }

  // The byte loop `for k < count: dst[k] = src[k]`, ascending, each offset wrapping inside its
  // segment; done with block moves wherever that gives the same result.
  void copy_ascending(FarPtr dst, FarPtr src, u32 count);

  // Observes every byte stored through write8 and write16 (block moves through at() are not
  // seen), in order: how the two words of an interrupt vector are written, for instance.
  using WriteWatch = std::function<void(u32 linear, u8 value)>;
  void set_write_watch(WriteWatch watch) { write_watch_ = std::move(watch); }

  std::span<u8> all() { return {bytes_.get(), kSize}; }
  std::span<const u8> all() const { return {bytes_.get(), kSize}; }

 private:
  std::unique_ptr<u8[]> bytes_;
  WriteWatch write_watch_;
};

}  // namespace sp
