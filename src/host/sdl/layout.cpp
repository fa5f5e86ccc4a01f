#include "host/sdl/layout.h"

#include <algorithm>
#include <cmath>

namespace sp {

Layout compute_layout(Size source, Size window, double aspect, bool integer_scale) {
  Layout layout;
  window.width = std::max(window.width, 1);
  window.height = std::max(window.height, 1);
  if (integer_scale) {
    // The whole-number factors per axis whose shape comes closest to the aspect; of equally
    // close ones the largest.
    const int max_x = std::max(1, window.width / source.width);
    const int max_y = std::max(1, window.height / source.height);
    int best_x = 1;
    int best_y = 1;
    double best_error = 1e9;
    for (int ky = 1; ky <= max_y; ++ky) {
      for (int kx = 1; kx <= max_x; ++kx) {
        const double shape = double(source.width * kx) / (source.height * ky);
        const double error = std::abs(std::log(shape / aspect));
        if (error < best_error - 1e-9 || (error < best_error + 1e-9 && kx * ky > best_x * best_y)) {
          best_error = error;
          best_x = kx;
          best_y = ky;
        }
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
