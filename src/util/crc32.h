// The CRC-32 of the frame trace: ISO-HDLC, the one of zlib and PNG. One function with two back
// ends: a well-kept library in the native build, a few lines of our own in the browser build,
// where no such library is linked (src/host/web/crc32.cpp; a test checks the two agree).
#pragma once

#include <span>

#include "pc/types.h"

namespace sp {

u32 crc32(std::span<const u8> bytes);

}  // namespace sp
