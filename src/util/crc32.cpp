#include "util/crc32.h"

#include <libdeflate.h>

namespace sp {

// libdeflate's CRC-32 folds many bytes per step with the processor's carry-less multiply.
u32 crc32(std::span<const u8> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// libdeflate answers a null buffer (an empty span may have one) with its initial value, 0.
u32 crc32_update(u32 previous, std::span<const u8> bytes) {
  return bytes.empty() ? previous : libdeflate_crc32(previous, bytes.data(), bytes.size());
}

// libdeflate inverts the register before and after: from 0xFFFFFFFF it starts at zero.
u32 crc32_register(std::span<const u8> bytes) {
  return bytes.empty() ? 0 : ~libdeflate_crc32(0xFFFFFFFFu, bytes.data(), bytes.size());
}

}  // namespace sp
