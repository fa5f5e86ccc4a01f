// Draws the programs' icon from the built-in show's picture: `make_icon PICTURE.png OUT.png SIZE`
// writes a SIZE × SIZE RGBA PNG holding the picture at 4:3, as a VGA monitor showed it, with
// rounded corners, on a transparent square.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/show_project.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "tools/showtool/png_io.h"

namespace {

using sp::u8;

// The picture's colour at (x, y) of a width × height box, averaged over the picture pixels the
// box covers (a box filter: the icon is smaller than the picture).
std::array<double, 3> average(const sp::showtool::IndexedImage& picture, int x, int y, int width,
                              int height) {
  const double x0 = double(x) * picture.width / width, x1 = double(x + 1) * picture.width / width;
  const double y0 = double(y) * picture.height / height;
  const double y1 = double(y + 1) * picture.height / height;
  std::array<double, 3> sum{};
  double weight = 0;
  for (int py = int(y0); py < std::min(int(std::ceil(y1)), picture.height); ++py) {
    const double wy = std::min(y1, py + 1.0) - std::max(y0, double(py));
    for (int px = int(x0); px < std::min(int(std::ceil(x1)), picture.width); ++px) {
      const double w = wy * (std::min(x1, px + 1.0) - std::max(x0, double(px)));
      const u8 index = picture.pixels[std::size_t(py) * picture.width + px];
      const auto colour =
          index < picture.palette.size() ? picture.palette[index] : std::array<u8, 3>{0, 0, 0};
      for (int c = 0; c < 3; ++c) sum[c] += w * colour[c];
      weight += w;
    }
  }
  for (auto& s : sum) s /= weight;
  return sum;
}

std::vector<u8> draw_icon(const sp::showtool::IndexedImage& picture, int size) {
  const int width = size, height = size * 3 / 4, top = (size - height) / 2;
  const double radius = size / 16.0;
  std::vector<u8> rgba(std::size_t(size) * size * 4, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Coverage of the rounded corner, sampled at the pixel's centre distance from the arc.
      const double cx = std::clamp(x + 0.5, radius, width - radius);
      const double cy = std::clamp(y + 0.5, radius, height - radius);
      const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      const double alpha = std::clamp(radius + 0.5 - distance, 0.0, 1.0);
      if (alpha <= 0) continue;
      const auto colour = average(picture, x, y, width, height);
      u8* out = &rgba[(std::size_t(top + y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) out[c] = u8(std::lround(colour[c]));
      out[3] = u8(std::lround(alpha * 255));
    }
  }
  return rgba;
}

std::vector<u8> encode_rgba_png(int size, const std::vector<u8>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size);
  image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t length = 0;
  std::vector<u8> bytes;
  bool ok = png_image_write_to_memory(&image, nullptr, &length, 0, rgba.data(), 0, nullptr);
  if (ok) {
    bytes.resize(length);
    ok = png_image_write_to_memory(&image, bytes.data(), &length, 0, rgba.data(), 0, nullptr);
  }
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) throw std::runtime_error("PNG: " + message);
  bytes.resize(length);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon PICTURE.png OUT.png SIZE\n");
    return 2;
  }
  const int size = std::atoi(argv[3]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be 16 to 1024, not %s\n", argv[3]);
    return 2;
  }
  try {
    std::string error;
    const auto bytes =
        sp::read_binary_file(argv[1], sp::authoring::kMaxPngFileSize, "a PNG", error);
    if (!bytes) throw std::runtime_error(std::string(argv[1]) + ": " + error);
    const auto picture = sp::showtool::read_indexed_png(*bytes, argv[1]);
    sp::write_file(argv[2], encode_rgba_png(size, draw_icon(picture, size)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
