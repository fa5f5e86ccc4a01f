#include "host/record/gif_lzw.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace sp {
namespace {

constexpr int kMaxBits = 12;
constexpr u32 kLastCode = 4095;  // the table is cleared when the next code would be this one

// The strings known so far: (prefix code, index) → code, open addressing. A slot holds the key
// (20 bits) above the code (12 bits) in 32 KB, which stays in the first-level cache; all ones is
// empty, as code 4,095 is never given.
class StringTable {
 public:
  StringTable() { clear(); }
  void clear() { std::memset(slots_.data(), 0xFF, sizeof slots_); }
  // The code of `prefix` followed by `index`, or -1.
  int find(u32 prefix, u8 index) const {
    const u32 key = prefix << 8 | index;
    for (u32 at = hash(key);; at = (at + 1) & kMask) {
      const u32 slot = slots_[at];
      if (slot >> 12 == key) return static_cast<int>(slot & 0xFFF);  // no key is all ones
      if (slot == kEmpty) return -1;
    }
  }
  void insert(u32 prefix, u8 index, u32 code) {
    const u32 key = prefix << 8 | index;
    u32 at = hash(key);
    while (slots_[at] != kEmpty) at = (at + 1) & kMask;
    slots_[at] = key << 12 | code;
  }

 private:
  static constexpr u32 kSlots = 1 << 13;  // twice the 4,096 codes
  static constexpr u32 kMask = kSlots - 1;
  static constexpr u32 kEmpty = 0xFFFFFFFF;
  static u32 hash(u32 key) { return (key * 2654435761u) >> (32 - 13); }
  std::array<u32, kSlots> slots_;
};

// Codes of growing width, least significant bit first, into sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<u8>& out) : out_(out) {}
  void put(u32 code, int bits) {
    buffer_ |= static_cast<u64>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      byte(static_cast<u8>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void finish() {
    if (filled_ > 0) byte(static_cast<u8>(buffer_));
    if (block_ != 0) out_[block_start_] = static_cast<u8>(block_);
  }

 private:
  using u64 = std::uint64_t;
  void byte(u8 b) {
    if (block_ == 0) {
      block_start_ = out_.size();
      out_.push_back(0);
    }
    out_.push_back(b);
    if (++block_ == 255) {
      out_[block_start_] = 255;
      block_ = 0;
    }
  }
  std::vector<u8>& out_;
  u64 buffer_ = 0;
  int filled_ = 0;
  std::size_t block_start_ = 0;
  int block_ = 0;
};

}  // namespace

std::vector<u8> gif_lzw(std::span<const u8> first, std::span<const u8> second, int code_size) {
  if (code_size < 2 || code_size > 8 || first.size() != second.size() || first.empty()) {
    throw std::invalid_argument("gif_lzw: 2 to 8 bits and as many second indices as first");
  }
  std::vector<u8> out;
  out.reserve(first.size() / 2);
  CodeWriter writer(out);
  static thread_local StringTable table;
  table.clear();
  const u32 clear = 1u << code_size;
  const u32 end = clear + 1;
  u32 next = end + 1;
  int bits = code_size + 1;
  u32 limit = 1u << bits;
  // Writes a code; the width grows once the next code needs it (the decoder's rule).
  auto put = [&](u32 code) {
    writer.put(code, bits);
    if (next >= limit && bits < kMaxBits) limit = 1u << ++bits;
  };
  put(clear);
  u32 current = first[0];
  for (std::size_t i = 1; i < first.size(); ++i) {
    int found = table.find(current, first[i]);
    if (found < 0 && second[i] != first[i]) found = table.find(current, second[i]);
    if (found >= 0) {
      current = static_cast<u32>(found);
      continue;
    }
    put(current);
    if (next >= kLastCode) {
      put(clear);
      next = end + 1;
      bits = code_size + 1;
      limit = 1u << bits;
      table.clear();
    } else {
      table.insert(current, first[i], next++);
    }
    current = first[i];
  }
  put(current);
  put(end);
  writer.finish();
  return out;
}

}  // namespace sp
