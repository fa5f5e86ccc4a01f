// Where the composed screen goes in the window: first scaled by whole numbers (sharp pixels),
// then, unless whole numbers are asked for, smoothly to the size that keeps the aspect. With
// whole numbers only, the picture's pixels (320 × 200 in mode 13h, 720 × 400 in text mode) are
// scaled by the factors that keep the aspect exactly where the window holds them (1600 × 1200
// for mode 13h at 4:3), else by the largest factor that fits, the same on both axes.
#pragma once

#include "screen/scale.h"

namespace sp {

struct Layout {
  Size scaled;  // the composed screen times whole numbers (nearest neighbour)
  int x = 0;    // the picture in the window
  int y = 0;
  Size shown;
  bool operator==(const Layout&) const = default;
};

// `aspect` is the width / height that the picture should have on the screen.
Layout compute_layout(Size source, Size window, double aspect, bool integer_scale);

}  // namespace sp
