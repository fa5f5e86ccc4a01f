/*
 * Turns a few settings, or a line found in a picture, into ordered points for the scroller, and
 * two colours into a run of palette bytes. Each function works on its arguments alone and shares
 * no state, so calls may come in any order. Settings that cannot work end in a GeneratorError,
 * except that the hex parser returns nothing for bad text and a straight line accepts any two
 * points. The wave rounds y down, while circle and line round to the nearest pixel.
 */
#include "authoring/generators.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "authoring/show_project.h"
#include "show/show_image.h"

namespace sp::authoring {
namespace {

constexpr double kDegrees = std::numbers::pi / 180;

// A bare cast cuts towards zero, which would turn -0.5 into 0; floor gives -1, so a wave keeps its
// shape across y = 0.
int floor_int(double v) {
  return static_cast<int>(std::floor(v));
}

}  // namespace

std::vector<PathPoint> wave_path(const WavePath& wave) {
  // Written as a negation so that NaN, which fails every ordering test, is refused too.
  if (!(wave.wavelength > 0)) throw GeneratorError("the wavelength must be above 0");
  std::vector<PathPoint> path;
  const int step = wave.right >= wave.left ? 1 : -1;
  for (int x = wave.left;; x += step) {
    // With wavelength 320 and phase 0, the column 80 pixels right of left has t = 90; centre 100
    // and amplitude 20 then give y = 120.
    const double t = 360 * (x - wave.left) / wave.wavelength + wave.phase;
    path.push_back({x, floor_int(wave.centre + wave.amplitude * std::sin(t * kDegrees))});
    // Tested after the push, so both ends are in the path and left == right gives one point.
    if (x == wave.right) break;
  }
  return path;
}

std::vector<PathPoint> circle_path(const CirclePath& circle) {
  if (!(circle.radius > 0)) throw GeneratorError("the radius must be above 0");
  if (circle.columns < 0) throw GeneratorError("the number of columns must be 0 or more");
  const double circumference = 2 * std::numbers::pi * circle.radius;
  // Tests the unrounded length, before the conversion to int below, and only where the count comes
  // from the radius.
  if (circle.columns == 0 && circumference > kMaxScrollerWidth) {
    throw GeneratorError("a radius of " + std::to_string(std::lround(circle.radius)) +
                         " makes more columns than the scroller's 8,001");
  }
  // Radius 50 has a circumference of 314.16 and gets 314 columns; radius 0.05 would round to 0
  // columns, hence the minimum of 1.
  const int columns = circle.columns > 0
                          ? circle.columns
                          : std::max(1, static_cast<int>(std::lround(circumference)));
  std::vector<PathPoint> path;
  for (int i = 0; i < columns; ++i) {
    // Dividing by columns ends one step short of the full turn, so the starting point is not
    // repeated.
    const double a = (circle.start + 360.0 * i / columns) * kDegrees;
    path.push_back({static_cast<int>(std::lround(circle.centre_x + circle.radius * std::cos(a))),
                    static_cast<int>(std::lround(circle.centre_y + circle.radius * std::sin(a)))});
  }
  return path;
}

std::vector<PathPoint> line_path(PathPoint from, PathPoint to) {
  const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
  std::vector<PathPoint> path;
  for (int i = 0; i <= steps; ++i) {
    // Equal ends give steps = 0 and a single point; the test avoids 0 / 0. From (0, 0) to (2, 4)
    // the points are (0, 0), (1, 1), (1, 2), (2, 3) and (2, 4), as halves round away from zero.
    const double t = steps == 0 ? 0 : double(i) / steps;
    path.push_back({static_cast<int>(std::lround(from.x + (to.x - from.x) * t)),
                    static_cast<int>(std::lround(from.y + (to.y - from.y) * t))});
  }
  return path;
}

std::vector<PathPoint> drawn_path(const PngPicture& picture, int glyph_height,
                                  const std::string& name) {
  // Must come first: the loops below index 320 × 200 pixels with no further size test.
  if (picture.width != 320 || picture.height != 200) {
    throw GeneratorError(name + ": " + std::to_string(picture.width) + " × " +
                         std::to_string(picture.height) +
                         " pixels; a path is drawn on a picture of the screen's 320 × 200");
  }
  // Every pixel as one number: its index, or its colour.
  std::vector<u32> pixels(320 * 200);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Indexed pixels are told apart by index, so two indices of the same colour count as two.
    if (picture.indexed) {
      pixels[i] = picture.image.pixels[i];
    } else {
      const auto& c = picture.rgb[i];
      pixels[i] = u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
    }
  }
  std::map<u32, std::size_t> counts;
  for (u32 p : pixels) ++counts[p];
  if (counts.size() < 2) {
    throw GeneratorError(name +
                         ": the picture is all one colour; draw the path in another "
                         "colour on it");
  }
  if (counts.size() > 2) {
    throw GeneratorError(name + ": " + std::to_string(counts.size()) +
                         " colours; draw the path in one colour on a background of another "
                         "(and nothing else)");
  }
  // On a tie max_element returns the first, so the lower number is the background.
  const u32 background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  std::vector<PathPoint> path;
  for (int x = 0; x < 320; ++x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y) {
      if (pixels[std::size_t(y * 320 + x)] == background) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    // A column without line pixels adds no point, so x can jump within the path.
    if (top < 0) continue;
    // Only the outermost line pixels count. Rows 90 to 93 have the middle 184 / 2 = 92, and a
    // glyph height of 16 gives y = 84.
    path.push_back({x, std::max(0, (top + bottom + 1) / 2 - glyph_height / 2)});
  }
  return path;
}

std::vector<u8> palette_gradient(int first, int last, std::array<u8, 3> from,
                                 std::array<u8, 3> to) {
  if (first < 0 || first > 255 || last < 0 || last > 255) {
    throw GeneratorError("a gradient's entries are 0 to 255");
  }
  const int low = std::min(first, last), high = std::max(first, last);
  std::vector<u8> values;
  for (int index = low; index <= high; ++index) {
    // Bytes come out in rising index order even when first is above last. For first 10 and last 5,
    // index 5 has t = 1 and takes the colour `to`, while index 10 has t = 0 and takes `from`.
    const double t = first == last ? 0 : double(index - first) / (last - first);
    for (std::size_t k = 0; k < 3; ++k) {
      // Both ends become 6-bit before mixing, so the end entries are exactly the converted
      // colours.
      const double a = png_to_dac(from[k]), b = png_to_dac(to[k]);
      values.push_back(static_cast<u8>(std::lround(a + (b - a) * t)));
    }
  }
  return values;
}

std::optional<std::array<u8, 3>> parse_hex_colour(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6) return std::nullopt;
  std::array<u8, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    int v = 0;
    for (std::size_t d = 0; d < 2; ++d) {
      const char c = digits[2 * k + d];
      // Either letter case is accepted, and -1 marks any other character. "2F" becomes 2 × 16 + 15
      // = 47.
      const int n = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (n < 0) return std::nullopt;
      v = v * 16 + n;
    }
    rgb[k] = static_cast<u8>(v);
  }
  return rgb;
}

}  // namespace sp::authoring
