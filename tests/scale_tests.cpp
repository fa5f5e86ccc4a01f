// The screen as the window and the recordings show it: canvas and picture sizes, the whole
// multiples of the sharp step, and what the smooth last step keeps.
#include <gtest/gtest.h>

#include <functional>

#include "screen/scale.h"

namespace sp {
namespace {

struct ShapeCase {
  Aspect aspect;
  int source_width;
  int n;
  Size canvas;
  Rect picture;
};

TEST(Scale, CanvasAndPictureFollowTheShape) {
  const ShapeCase cases[] = {
      {Aspect::k4by3, 320, 2, {640, 480}, {0, 0, 640, 480}},
      {Aspect::k4by3, 720, 2, {640, 480}, {0, 0, 640, 480}},
      {Aspect::k4by3, 720, 3, {960, 720}, {0, 0, 960, 720}},
      {Aspect::kSquare, 720, 2, {720, 400}, {0, 0, 720, 400}},
      {Aspect::kSquare, 320, 2, {720, 400}, {40, 0, 640, 400}},
      {Aspect::kSquare, 320, 1, {360, 200}, {20, 0, 320, 200}},
  };
  for (const auto& c : cases) {
    const Size canvas = canvas_size(c.aspect, c.n);
    EXPECT_EQ(canvas, c.canvas) << c.source_width << " at " << c.n;
    EXPECT_EQ(picture_rect(c.aspect, c.source_width, canvas), c.picture)
        << c.source_width << " at " << c.n;
  }
  // A window of any other size: the largest 4:3 rectangle, centred.
  EXPECT_EQ(picture_rect(Aspect::k4by3, 320, {1000, 600}), (Rect{100, 0, 800, 600}));
  EXPECT_EQ(picture_rect(Aspect::k4by3, 720, {800, 1000}), (Rect{0, 200, 800, 600}));
}

TEST(Scale, WholeMultiplesAndNearestPositions) {
  EXPECT_EQ(whole_multiple(320, 640), 2);
  EXPECT_EQ(whole_multiple(400, 480), 2);
  EXPECT_EQ(whole_multiple(720, 640), 1);
  EXPECT_EQ(whole_multiple(320, 100), 1);
  EXPECT_EQ(nearest_positions(2, 4), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(nearest_positions(4, 2), (std::vector<int>{1, 3}));
  EXPECT_EQ(nearest_positions(2, 3), (std::vector<int>{0, 1, 1}));
}

ComposedScreen screen_of(int width, const std::function<u32(int, int)>& colour) {
  ComposedScreen s;
  s.width = width;
  s.height = kScanLines;
  s.pixels.resize(static_cast<std::size_t>(width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < width; ++x) s.pixels[y * width + x] = colour(x, y);
  }
  return s;
}

TEST(Scale, WholeMultiplesArePixelCopiesAndTheBarsBlack) {
  const auto screen =
      screen_of(320, [](int x, int y) { return 0xFF000000u | u32(x * 7 + y * 13); });
  ScreenScaler scaler(Aspect::kSquare, canvas_size(Aspect::kSquare, 2));
  std::vector<u32> out;
  scaler.scale(screen, out);
  ASSERT_EQ(out.size(), 720u * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const u32 want = x < 40 || x >= 680 ? 0xFF000000u : screen.pixels[y * 320 + (x - 40) / 2];
      ASSERT_EQ(out[y * 720 + x], want) << x << "," << y;
    }
  }
}

TEST(Scale, TheSmoothStepKeepsFlatColoursAndTheMeanAndBlendsOnlyAtEdges) {
  // Text-mode width to 4:3: 720 → 640 across, 400 → 480 down (×2 then shrunk).
  const auto flat = screen_of(720, [](int, int) { return 0xFF3C7A15u; });
  ScreenScaler scaler(Aspect::k4by3, canvas_size(Aspect::k4by3, 2));
  std::vector<u32> out;
  scaler.scale(flat, out);
  for (u32 p : out) ASSERT_EQ(p, 0xFF3C7A15u);

  // One-pixel white columns every 9 pixels on black: the light is kept (the mean within
  // rounding), and each source edge blends at most one output column.
  const auto columns =
      screen_of(720, [](int x, int) { return x % 9 == 4 ? 0xFFFFFFFFu : 0xFF000000u; });
  scaler.scale(columns, out);
  const double mean_in = 255.0 / 9;
  double sum = 0;
  int blended = 0;
  for (int x = 0; x < 640; ++x) {
    const u32 p = out[100 * 640 + x];
    sum += p & 0xFF;
    if ((p & 0xFF) != 0 && (p & 0xFF) != 0xFF) ++blended;
    ASSERT_EQ(p, out[300 * 640 + x]) << "a column differs between rows at " << x;
  }
  EXPECT_NEAR(sum / 640, mean_in, 0.5);
  EXPECT_LE(blended, 2 * 80);
}

// The weights of one direction from their definition: source position s, enlarged k times,
// covers [s·k·N, (s+1)·k·N) and output position x covers [x·k·S, (x+1)·k·S).
std::vector<std::pair<int, std::uint64_t>> reference_weights(int source, int shown, int x) {
  const std::uint64_t k = whole_multiple(source, shown);
  const std::uint64_t begin = x * k * source, end = begin + k * source;
  std::vector<std::pair<int, std::uint64_t>> weights;
  for (int s = 0; s < source; ++s) {
    const std::uint64_t lo = std::max(begin, s * k * shown),
                        hi = std::min(end, (s + 1) * k * shown);
    if (lo < hi) weights.emplace_back(s, hi - lo);
  }
  return weights;
}

TEST(Scale, EveryPixelIsTheRoundedWeightedMeanOfItsSource) {
  // Small canvases sum in 32 bits, very large ones in 64: both give the exact rounded mean, of
  // rows that all differ and of rows in equal pairs and runs, as mode 13h's scan lines are.
  const ComposedScreen screens[] = {
      screen_of(320,
                [](int x, int y) {
                  return 0xFF000000u |
                         ((static_cast<u32>(x * 7919 + y * 104729) * 2654435761u) >> 8);
                }),
      screen_of(320, [](int x, int y) {
        const int row = y < 200 ? y / 2 : y / 7;
        return 0xFF000000u | ((static_cast<u32>(x * 7919 + row * 104729) * 2654435761u) >> 8);
      })};
  for (const ComposedScreen& noise : screens) {
    for (const Size canvas : {Size{500, 375}, Size{640, 480}, Size{1937, 1453}, Size{8000, 6000}}) {
      ScreenScaler scaler(Aspect::k4by3, canvas);
      std::vector<u32> out;
      scaler.scale(noise, out);
      const Rect r = picture_rect(Aspect::k4by3, 320, canvas);
      const int step = canvas.width == 640 ? 1 : 37;  // the recordings' canvas: every pixel
      for (int y = 0; y < r.height; y += step) {
        const auto wy = reference_weights(400, r.height, y);
        for (int x = 0; x < r.width; x += step == 1 ? 1 : 41) {
          const auto wx = reference_weights(320, r.width, x);
          std::uint64_t sum[3] = {0, 0, 0}, total = 0;
          for (const auto& [sy, a] : wy) {
            for (const auto& [sx, b] : wx) {
              const u32 c = noise.pixels[static_cast<std::size_t>(sy) * 320 + sx];
              for (int i = 0; i < 3; ++i) sum[i] += a * b * (c >> (16 - 8 * i) & 0xFF);
              total += a * b;
            }
          }
          u32 expected = 0xFF000000u;
          for (int i = 0; i < 3; ++i) expected |= u32((sum[i] + total / 2) / total) << (16 - 8 * i);
          ASSERT_EQ(out[static_cast<std::size_t>(r.y + y) * canvas.width + r.x + x], expected)
              << canvas.width << " × " << canvas.height << " at " << x << ", " << y;
        }
      }
    }
  }
}

// Frames scaled at their changed rows only are the frames scaled whole, and the rows marked made
// are exactly those that differ from the last frame's, in both passes (32 and 64 bits), on a
// canvas the picture fills and one with bars, through a change of mode; the screen's rows in equal
// pairs, as mode 13h's scan lines are, split and joined again by changes.
TEST(Scale, AFrameScaledAtItsChangedRowsIsTheFrameScaledWhole) {
  struct Change {
    const char* what;
    int width;
    int first_row;  // rows [first_row, end_row) take new colours
    int end_row;
    bool flat = false;  // the rows take one colour (equal to each other)
  };
  const Change changes[] = {
      {"the first frame", 320, 0, 0},
      {"nothing", 320, 0, 0},
      {"the second row of a pair", 320, 17, 18},
      {"the first row of a pair", 320, 40, 41},
      {"a band", 320, 150, 210},
      {"a flat band", 320, 100, 160, true},
      {"a row of the flat band", 320, 120, 121},
      {"the last row", 320, 399, 400},
      {"text mode", 720, 0, 0},
      {"a text row", 720, 32, 48},
      {"back to mode 13h", 320, 0, 0},
  };
  struct Target {
    Aspect aspect;
    Size canvas;
  };
  const Target targets[] = {{Aspect::k4by3, {640, 480}},
                            {Aspect::kSquare, {640, 480}},  // bars above and below
                            {Aspect::kSquare, {1937, 1453}},
                            {Aspect::k4by3, {5120, 3840}}};  // the 64-bit pass
  for (const auto& [aspect, canvas] : targets) {
    ScreenScaler kept(aspect, canvas);
    std::vector<u32> kept_out, whole_out, last_out;
    std::vector<u8> made;
    ComposedScreen last;
    u32 seed = 1;
    for (const Change& c : changes) {
      ComposedScreen screen = last.width == c.width ? last : screen_of(c.width, [&](int x, int y) {
        const int row = c.width == 320 ? y / 2 : y;
        return 0xFF000000u | (static_cast<u32>(x * 31 + row * 977 + c.width) * 2654435761u) >> 8;
      });
      ++seed;
      for (int y = c.first_row; y < c.end_row; ++y) {
        for (int x = 0; x < c.width; ++x) {
          screen.pixels[static_cast<std::size_t>(y) * c.width + x] =
              0xFF000000u | (static_cast<u32>(x + (c.flat ? 0 : y) * seed) * 2246822519u) >> 8;
        }
      }
      std::vector<u8> changed(400, 0);
      for (int y = 0; y < 400; ++y) {
        changed[y] = last.width != c.width ||
                     !std::equal(&screen.pixels[y * c.width], &screen.pixels[(y + 1) * c.width],
                                 &last.pixels[y * c.width]);
      }
      kept.scale_changed(screen, changed, kept_out, made);
      ScreenScaler whole(aspect, canvas);
      whole.scale(screen, whole_out);
      const std::string where = std::string(c.what) + " on " + std::to_string(canvas.width) +
                                " × " + std::to_string(canvas.height);
      ASSERT_TRUE(kept_out == whole_out) << where;
      ASSERT_EQ(made.size(), static_cast<std::size_t>(canvas.height)) << where;
      for (int y = 0; y < canvas.height; ++y) {
        const bool differs = last_out.empty() ||
                             !std::equal(&whole_out[static_cast<std::size_t>(y) * canvas.width],
                                         &whole_out[static_cast<std::size_t>(y + 1) * canvas.width],
                                         &last_out[static_cast<std::size_t>(y) * canvas.width]);
        if (differs) {
          ASSERT_NE(made[y], 0) << where << ": canvas row " << y << " differs";
        }
      }
      if (c.first_row == c.end_row && last.width == c.width) {
        EXPECT_EQ(std::count(made.begin(), made.end(), 0), canvas.height) << where;
      }
      last = screen;
      last_out = whole_out;
    }
  }
}

TEST(Scale, RejectsAScreenWithoutPixels) {
  ScreenScaler scaler(Aspect::k4by3, {640, 480});
  std::vector<u32> out;
  EXPECT_THROW(scaler.scale(ComposedScreen{}, out), std::invalid_argument);
}

}  // namespace
}  // namespace sp
