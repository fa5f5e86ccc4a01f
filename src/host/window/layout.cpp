#include "host/window/layout.h"

#include <algorithm>
#include <cmath>

#include "screen/compose.h"

namespace sp {

Layout compute_layout(Size source, Size window, double aspect, bool integer_scale) {
  Layout layout;
  window.width = std::max(window.width, 1);
  window.height = std::max(window.height, 1);
  if (integer_scale) {
    // Whole numbers of the picture's own pixels: mode 13h's 200 rows, not its 400 scan lines.
    const Size grid = source.width == kMode13Width ? Size{source.width, source.height / 2} : source;
    const int fit_x = window.width / grid.width;
    const int fit_y = window.height / grid.height;
    // The smallest factors that give the aspect exactly (5 × 6 for 320 × 200 at 4:3), used
    // when the window holds them; otherwise the same factor on both axes.
    int kx = std::max(1, std::min(fit_x, fit_y));
    int ky = kx;
    for (int ay = 1; ay <= 32; ++ay) {
      const double want_x = ay * grid.height * aspect / grid.width;
      const int ax = static_cast<int>(std::lround(want_x));
      if (ax < 1 || std::abs(want_x - ax) > 1e-9) continue;
      const int n = std::min(fit_x / ax, fit_y / ay);
      if (n >= 1) {
        kx = ax * n;
        ky = ay * n;
      }
      break;
    }
    layout.scaled = {grid.width * kx, grid.height * ky};
    layout.shown = layout.scaled;
  } else {
    if (double(window.width) / window.height > aspect) {
      layout.shown = {static_cast<int>(std::lround(window.height * aspect)), window.height};
    } else {
      layout.shown = {window.width, static_cast<int>(std::lround(window.width / aspect))};
    }
    layout.shown.width = std::max(layout.shown.width, 1);
    layout.shown.height = std::max(layout.shown.height, 1);
    // Sharp pixels up to at least the shown size, so that the smooth step only shrinks.
    const int kx = std::max(1, (layout.shown.width + source.width - 1) / source.width);
    const int ky = std::max(1, (layout.shown.height + source.height - 1) / source.height);
    layout.scaled = {source.width * kx, source.height * ky};
  }
  layout.x = (window.width - layout.shown.width) / 2;
  layout.y = (window.height - layout.shown.height) / 2;
  return layout;
}

}  // namespace sp
