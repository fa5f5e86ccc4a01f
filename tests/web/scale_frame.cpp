// The browser tests' reference: `web_scale_frame IN.rgba WIDTH HEIGHT CANVAS_WIDTH CANVAS_HEIGHT
// OUT.rgba` scales a composed frame (RGBA, as window.showplayer.frame() gives it) into a 4:3
// canvas with the project's native scaler and writes the canvas as RGBA.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "screen/scale.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s IN.rgba WIDTH HEIGHT CANVAS_WIDTH CANVAS_HEIGHT OUT.rgba\n",
                 argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> rgba{std::istreambuf_iterator<char>(in), {}};
  sp::ComposedScreen screen;
  screen.width = std::atoi(argv[2]);
  screen.height = std::atoi(argv[3]);
  if (screen.width <= 0 || screen.height <= 0 ||
      rgba.size() != std::size_t(screen.width) * std::size_t(screen.height) * 4) {
    std::fprintf(stderr, "%s: %zu bytes are not %s × %s RGBA\n", argv[1], rgba.size(), argv[2],
                 argv[3]);
    return 1;
  }
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    screen.pixels.push_back(sp::u32(rgba[i + 3]) << 24 | sp::u32(rgba[i]) << 16 |
                            sp::u32(rgba[i + 1]) << 8 | rgba[i + 2]);
  }
  sp::ScreenScaler scaler(sp::Aspect::k4by3, {std::atoi(argv[4]), std::atoi(argv[5])});
  std::vector<sp::u32> scaled;
  scaler.scale(screen, scaled);
  std::vector<unsigned char> out;
  out.reserve(scaled.size() * 4);
  for (sp::u32 p : scaled) {
    out.insert(out.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                           static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
  }
  std::ofstream(argv[6], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return 0;
}
