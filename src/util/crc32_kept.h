// The CRC-32 of bytes that change a little at a time (video memory, the DAC), kept up to date
// from what changed instead of taken again over all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/types.h"

namespace sp {

// Keeps a copy of bytes that stay in one place (the PC's memory, its DAC) and their CRC-32.
// changed(from, to) says that bytes [from, to) may differ from the copy; value() is then the
// bytes' crc32(), the same value as taking it whole.
//
// Where the processor has a carry-less multiply (x86-64's PCLMULQDQ), the copy is compared 16
// bytes at a time, and each 8-byte word that differs adds its change times the weight of its
// place (x^(8d) mod P, d the bytes after it): products of all the changes are summed and reduced
// once, in value(). Elsewhere (the browser build) the change of each run, new XOR old, goes
// through crc32_register() and is moved on to the end with crc32_shift().
class KeptCrc32 {
 public:
  enum class Method { kBest, kPortable };
  explicit KeptCrc32(Method method = Method::kBest) : method_(method) {}

  // Takes the bytes anew: where they are, their copy and their CRC. They must stay there until
  // the next reset.
  void reset(std::span<const u8> bytes);
  // Bytes [from, to) may have changed since they were last taken.
  void changed(std::size_t from, std::size_t to);
  u32 value();

  std::span<const u8> bytes() const { return bytes_; }
  bool multiplies() const { return multiply_; }  // takes the carry-less multiply's way

 private:
  void fold(std::size_t from, std::size_t to);

  Method method_;
  std::span<const u8> bytes_;
  std::vector<u8> kept_;
  u32 crc_ = 0;
  bool multiply_ = false;
  // The carry-less multiply's way: each word's weight, and the sum of the products not reduced yet.
  std::vector<u32> weights_;
  std::uint64_t sum_[2] = {0, 0};
  // The portable way: runs close together are folded as one (the bytes between them change
  // nothing, and passing over them costs less than moving a register on once more).
  std::size_t run_from_ = 0;
  std::size_t run_to_ = 0;  // empty when equal
  std::vector<u8> change_;
};

}  // namespace sp
