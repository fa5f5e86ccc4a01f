// The CRC-32 of the frame trace and of the tests' fingerprints (the polynomial of zlib, PNG and
// gzip): one function with two back ends, a well-kept library natively (src/util/crc32.cpp) and
// our own in the browser build, which links no such library (src/host/web/crc32.cpp; a test
// checks that the two agree).
#pragma once

#include <cstddef>
#include <span>

#include "pc/types.h"

namespace sp {

u32 crc32(std::span<const u8> bytes);

// The CRC-32 of bytes that follow bytes whose CRC-32 was `previous`: a running CRC, taken piece
// by piece (crc32_update(crc32(a), b) == crc32(a then b); crc32_update(0, b) == crc32(b)).
u32 crc32_update(u32 previous, std::span<const u8> bytes);

// The CRC's register after `bytes` from zero, without the inversions at the start and the end:
// linear in the bytes. A message changed by XOR with `d` (zero outside [first, end) of its n
// bytes) has the CRC-32 crc32(message) ^ crc32_shift(crc32_register(d's bytes in [first, end)),
// n - end).
u32 crc32_register(std::span<const u8> bytes);
// A register moved on by `count` zero bytes.
u32 crc32_shift(u32 reg, std::size_t count);

}  // namespace sp
