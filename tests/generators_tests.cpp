// The generators of show data: paths as shapes or drawn, the overlap of path columns, palette
// gradients.
#include <gtest/gtest.h>

#include <functional>

#include "authoring/generators.h"

namespace sp::authoring {
namespace {

using Path = std::vector<PathPoint>;

TEST(Generators, WaveHasOneColumnPerXAndFollowsTheSine) {
  const Path flat = wave_path({.left = 0, .right = 319, .centre = 150});
  ASSERT_EQ(flat.size(), 320u);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(flat[std::size_t(x)], (PathPoint{x, 150})) << x;

  // A quarter wavelength is the crest; y is rounded down, so -0.5 goes to -1 below the centre.
  const Path wave = wave_path(
      {.left = 10, .right = 50, .centre = 100, .amplitude = 8, .wavelength = 40, .phase = 0});
  ASSERT_EQ(wave.size(), 41u);
  EXPECT_EQ(wave[0], (PathPoint{10, 100}));
  EXPECT_EQ(wave[10], (PathPoint{20, 108}));
  EXPECT_EQ(wave[30], (PathPoint{40, 92}));
  // Right to left: the same columns in the other order, the phase counted from `left`.
  const Path back = wave_path(
      {.left = 50, .right = 10, .centre = 100, .amplitude = 8, .wavelength = 40, .phase = 180});
  ASSERT_EQ(back.size(), 41u);
  EXPECT_EQ(back.front().x, 50);
  EXPECT_EQ(back.back().x, 10);
  EXPECT_THROW(wave_path({.wavelength = 0}), GeneratorError);
}

TEST(Generators, CircleGoesClockwiseFromItsStart) {
  const Path circle = circle_path({.centre_x = 160, .centre_y = 100, .radius = 50, .start = 180});
  EXPECT_EQ(circle.size(), 314u);  // one column per pixel of the circumference
  EXPECT_EQ(circle.front(), (PathPoint{110, 100}));
  // A quarter of the way round, clockwise on the screen from the left: the top.
  const Path four = circle_path({.radius = 50, .start = 180, .columns = 4});
  EXPECT_EQ(four, (Path{{110, 100}, {160, 50}, {210, 100}, {160, 150}}));
  EXPECT_THROW(circle_path({.radius = 0}), GeneratorError);
  EXPECT_THROW(circle_path({.radius = 5000}), GeneratorError);  // past the scroller's columns
}

TEST(Generators, LineHasAColumnPerPixelOfItsLongerSide) {
  EXPECT_EQ(line_path({0, 10}, {3, 12}), (Path{{0, 10}, {1, 11}, {2, 11}, {3, 12}}));
  EXPECT_EQ(line_path({5, 5}, {5, 5}), (Path{{5, 5}}));
  EXPECT_EQ(line_path({3, 0}, {0, 0}), (Path{{3, 0}, {2, 0}, {1, 0}, {0, 0}}));
  EXPECT_EQ(line_path({7, 0}, {7, 2}), (Path{{7, 0}, {7, 1}, {7, 2}}));  // steep: stacked
}

PngPicture indexed_picture(int width, int height) {
  PngPicture p;
  p.width = p.image.width = width;
  p.height = p.image.height = height;
  p.indexed = true;
  p.image.pixels.assign(std::size_t(width * height), 0);
  p.image.palette.assign(256, {0, 0, 0});
  return p;
}

TEST(Generators, DrawnPathIsCentredOnTheLineInEachColumnItCrosses) {
  PngPicture p = indexed_picture(320, 200);
  const auto set = [&](int x, int y, u8 v) { p.image.pixels[std::size_t(y * 320 + x)] = v; };
  for (int y = 100; y <= 103; ++y) set(10, y, 7);  // a line 4 pixels thick: middle 102
  set(11, 50, 7);
  set(300, 0, 7);
  EXPECT_EQ(drawn_path(p, 20, "path.png"), (Path{{10, 92}, {11, 40}, {300, 0}}));

  // As RGB, the background is whichever colour most pixels have.
  PngPicture rgb;
  rgb.width = 320;
  rgb.height = 200;
  rgb.rgb.assign(320 * 200, {255, 255, 255});
  rgb.rgb[5 * 320 + 3] = {0, 0, 0};
  EXPECT_EQ(drawn_path(rgb, 4, "path.png"), (Path{{3, 3}}));

  struct Case {
    const char* name;
    std::function<void(PngPicture&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"wrong size", [](PngPicture& q) { q = indexed_picture(640, 400); }, "640 × 400 pixels"},
      {"one colour", [](PngPicture& q) { q = indexed_picture(320, 200); }, "all one colour"},
      {"two line colours", [](PngPicture& q) { q.image.pixels[0] = 9; }, "3 colours"},
  };
  for (const Case& c : cases) {
    PngPicture q = p;
    c.change(q);
    try {
      drawn_path(q, 20, "path.png");
      ADD_FAILURE() << c.name;
    } catch (const GeneratorError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("path.png: ", 0), 0u) << c.name;
    }
  }
}

TEST(Generators, GradientRunsEvenlyBetweenTheColoursIn6Bits) {
  // 8-bit 00 and FF are 6-bit 0 and 63; entry by entry in index order.
  EXPECT_EQ(palette_gradient(10, 13, {0, 0, 0}, {255, 255, 0}),
            (std::vector<u8>{0, 0, 0, 21, 21, 0, 42, 42, 0, 63, 63, 0}));
  // Down the indices: entry `first` has `from`.
  EXPECT_EQ(palette_gradient(2, 1, {255, 0, 0}, {0, 0, 0}), (std::vector<u8>{0, 0, 0, 63, 0, 0}));
  EXPECT_EQ(palette_gradient(5, 5, {4, 8, 252}, {0, 0, 0}), (std::vector<u8>{1, 2, 62}));
  EXPECT_THROW(palette_gradient(0, 256, {}, {}), GeneratorError);

  EXPECT_EQ(parse_hex_colour("#80c0FF"), (std::array<u8, 3>{0x80, 0xC0, 0xFF}));
  EXPECT_EQ(parse_hex_colour("000040"), (std::array<u8, 3>{0, 0, 0x40}));
  for (const char* bad : {"", "#12345", "#1234567", "#12345G", "red"}) {
    EXPECT_FALSE(parse_hex_colour(bad)) << bad;
  }
}

}  // namespace
}  // namespace sp::authoring
