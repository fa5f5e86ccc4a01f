// Generators of show data that an author would otherwise compute by hand: the scroller's path as
// a wave, a circle, a straight line or a line drawn in a picture, and a palette range as a
// gradient between two colours. Pure functions of their settings (the tile orders by name are in
// tile_orders.h), so that show.toml's settings, showtool and a page in the browser all make the
// same bytes from the same settings.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "pc/types.h"

namespace sp::authoring {

// A column of the scroller's path: [x, y] of its top pixel on the screen.
struct PathPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PathPoint&) const = default;
};

// Settings that cannot make a path or a gradient; what() says which and why.
class GeneratorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One column for each x from `left` to `right` (either way round), at
// y = centre + amplitude × sin(360° × (x - left) / wavelength + phase), rounded down.
struct WavePath {
  int left = 0;
  int right = 319;
  double centre = 100;
  double amplitude = 0;
  double wavelength = 320;  // pixels; above 0
  double phase = 0;         // degrees
};
std::vector<PathPoint> wave_path(const WavePath& wave);

// `columns` columns (0: one per pixel of the circumference) around the circle, clockwise on the
// screen, starting at `start` degrees (0 is the right-most point, 90 the bottom, 180 the left).
struct CirclePath {
  int centre_x = 160;
  int centre_y = 100;
  double radius = 50;  // above 0
  double start = 180;
  int columns = 0;
};
std::vector<PathPoint> circle_path(const CirclePath& circle);

// A straight line from `from` to `to`: one column for each pixel of its longer side, so that a
// steep line stacks columns at the same x.
std::vector<PathPoint> line_path(PathPoint from, PathPoint to);

// A path drawn in a 320 × 200 picture: the colour of most pixels is the background, and the
// pixels of the one other colour are the line. Each column x that the line crosses becomes a
// column of the path, centred on the line: y is the middle of the line's pixels in that column
// less half of `glyph_height`, and at least 0. Throws GeneratorError naming `name` for another
// size, a picture of one colour only, or a line of more than one colour.
std::vector<PathPoint> drawn_path(const PngPicture& picture, int glyph_height,
                                  const std::string& name);

// The palette values (6-bit red, green, blue) of entries `first` to `last` going evenly from
// colour `from` to colour `to` (8-bit red, green, blue, as "#RRGGBB" writes them), rounded to
// the nearest 6-bit value: 3 × (last - first + 1) bytes. `first` may be above `last`; the
// gradient then runs down the indices.
std::vector<u8> palette_gradient(int first, int last, std::array<u8, 3> from, std::array<u8, 3> to);

// "#RRGGBB" (or "RRGGBB") as 8-bit red, green, blue; nothing for another text.
std::optional<std::array<u8, 3>> parse_hex_colour(const std::string& text);

}  // namespace sp::authoring
