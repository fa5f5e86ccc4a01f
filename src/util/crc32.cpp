#include "util/crc32.h"

#include <zlib.h>

namespace sp {

u32 crc32(std::span<const u8> bytes) {
  return static_cast<u32>(
      ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace sp
