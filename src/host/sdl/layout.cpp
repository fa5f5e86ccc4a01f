#include "host/sdl/layout.h"

#include <algorithm>
#include <cmath>

namespace sp {

Layout compute_layout(Size source, Size window, double aspect, bool integer_scale) {
  Layout layout;
  window.width = std::max(window.width, 1);
  window.height = std::max(window.height, 1);
  if (integer_scale) {
    // The largest whole-number height factor whose width factor, the one closest to the
    // aspect, still fits.
    const int max_x = std::max(1, window.width / source.width);
    int best_x = max_x;
    int best_y = 1;
    for (int ky = std::max(1, window.height / source.height); ky >= 1; --ky) {
      const double want_x = ky * source.height * aspect / source.width;
      const int kx = std::max(1, static_cast<int>(std::lround(want_x)));
      if (kx <= max_x) {
        best_x = kx;
        best_y = ky;
        break;
      }
    }
    layout.scaled = {source.width * best_x, source.height * best_y};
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
