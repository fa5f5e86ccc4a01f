// The LZW code of a GIF image (the format's own compression), for pixels that may each be one of
// two indices: a pixel that a frame leaves as it was can be the transparent index or its own
// colour, and the coder takes whichever continues the longest string it already knows. giflib
// codes one given index a pixel; this is the same code with that choice added.
#pragma once

#include <span>
#include <vector>

#include "pc/types.h"

namespace sp {

// The code of `first.size()` pixels, each `first[i]` or `second[i]` (the same index where there
// is no choice), with `code_size` bits per index (2 to 8): the data sub-blocks of a GIF image,
// each up to 255 bytes after its length byte, without the code size before them or the empty
// block after them. The code clears its table when it is full, as giflib does.
std::vector<u8> gif_lzw(std::span<const u8> first, std::span<const u8> second, int code_size);

}  // namespace sp
