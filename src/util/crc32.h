// The CRC-32 of the frame trace and of the tests' fingerprints (the polynomial of zlib, PNG and
// gzip): one function, whatever computes it underneath.
#pragma once

#include <span>

#include "pc/types.h"

namespace sp {

u32 crc32(std::span<const u8> bytes);

}  // namespace sp
