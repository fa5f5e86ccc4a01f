// The show built into showplayer: the executable that the build makes from examples/demo/,
// compiled in as bytes, so that showplayer with no SHOW plays it as the DOS program
// machine::kBuiltinShowName.
#pragma once

#include <span>

#include "pc/types.h"

namespace sp {

std::span<const u8> builtin_show();

}  // namespace sp
