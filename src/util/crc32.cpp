#include "util/crc32.h"

#include <libdeflate.h>

namespace sp {

// libdeflate's CRC-32 folds many bytes per step with the processor's carry-less multiply.
u32 crc32(std::span<const u8> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

u32 crc32_update(u32 previous, std::span<const u8> bytes) {
  return libdeflate_crc32(previous, bytes.data(), bytes.size());
}

}  // namespace sp
