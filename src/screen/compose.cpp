/*
 * Paints a scan-out's colour numbers as ARGB pixels, and repacks such pixels as RGB bytes. The
 * VideoState overload takes a scan-out first and passes it to the other one. Output buffers are
 * resized in place, so a caller can reuse them from frame to frame.
 */
#include "screen/compose.h"

#include <algorithm>

namespace sp {

void argb_to_rgb(std::span<const u32> pixels, std::vector<u8>& rgb) {
  rgb.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<u8>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<u8>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<u8>(pixels[i]);
  }
}

void compose_screen(const ScanOut& scan_out, ComposedScreen& out) {
  out.width = scan_out.width();
  out.height = kScanLines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const std::array<u32, 256> colours = scan_out.colours();  // a copy: the pixels cannot alias it
  for (int y = 0; y < kScanLines; ++y) {
    u32* line = &out.pixels[static_cast<std::size_t>(y) * out.width];
    const u8* numbers = scan_out.line(y);
    // Equal pointers mean that both scan lines read the same numbers, so the pixels just written
    // above are copied instead of looked up again.
    if (y > 0 && numbers == scan_out.line(y - 1)) {  // the second scan line of a pixel row
      std::copy_n(line - out.width, out.width, line);
      continue;
    }
    for (int x = 0; x < out.width; ++x) line[x] = colours[numbers[x]];
  }
}

void compose_screen(const VideoState& video, ComposedScreen& out, const ComposeOptions& options) {
  ScanOut scan_out;
  scan_out.take(video, options);
  compose_screen(scan_out, out);
}

}  // namespace sp
