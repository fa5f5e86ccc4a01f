// What the X server says of a window: apart from the tests that use it, since Xlib's macros
// (None, Bool, Status) clash with other headers.
#pragma once

#include <SDL.h>

#include "screen/scale.h"

#include <ostream>

namespace sp {

// Sizes in a test's messages as "960 x 720".
inline void PrintTo(const Size& size, std::ostream* os) {
  *os << size.width << " x " << size.height;
}

}  // namespace sp

namespace sp::test {

// The window's size as the X server has it, not as SDL takes it to be; 0 × 0 for a window that
// is not on X.
Size x_window_size(SDL_Window* window);

}  // namespace sp::test
