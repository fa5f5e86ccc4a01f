// The Y'CbCr planes of the raw and encoded videos: the same numbers as converting every pixel,
// after partial changes too, and 4:2:0 chroma as the rounded mean of each 2 × 2.
#include <gtest/gtest.h>

#include "host/record/ycbcr.h"

namespace sp {
namespace {

// The expected triples follow the 8-bit integer form of BT.601, in which black is Y' 16, white is
// 235 and neutral chroma is 128. Red's Y' is ((66 * 255 + 128) >> 8) + 16 = 82, while the
// unrounded coefficients give 81.48, so a switch to floating point can shift these values by one.
TEST(YCbCr, TheStudioRangeOfKnownColours) {
  struct Case {
    const char* name;
    u32 argb;
    YCbCr expected;
  };
  const Case cases[] = {
      {"black", 0xFF000000u, {16, 128, 128}}, {"white", 0xFFFFFFFFu, {235, 128, 128}},
      {"red", 0xFFFF0000u, {82, 90, 240}},    {"green", 0xFF00FF00u, {144, 54, 34}},
      {"blue", 0xFF0000FFu, {41, 240, 110}},  {"alpha ignored", 0x00FFFFFFu, {235, 128, 128}},
  };
  for (const Case& c : cases) {
    const YCbCr got = ycbcr_of(c.argb);
    // The int casts print the parts as numbers, since a stream would show byte-sized values as
    // characters.
    EXPECT_EQ(got, c.expected) << c.name << ": " << int(got.y) << ' ' << int(got.cb) << ' '
                               << int(got.cr);
  }
}

// A canvas with runs, repeated rows and more colours than the table holds.
std::vector<u32> picture(Size size, u32 seed) {
  std::vector<u32> pixels(static_cast<std::size_t>(size.width) * size.height);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Row 4 takes the colours of row 3, row 9 those of row 8, and so on.
      const int row = y % 5 == 4 ? y - 1 : y;  // every fifth row repeats the one above
      // x / 3 makes runs of three equal pixels. Rows are 131 apart, more than x / 3 reaches at
      // these widths, so different rows don't share an input. The unsigned product wraps, and the
      // shift leaves 24 bits, clear of the alpha byte.
      const u32 colour = (static_cast<u32>(x / 3 + row * 131) * seed * 2654435761u) >> 8;
      pixels[static_cast<std::size_t>(y) * size.width + x] = 0xFF000000u | colour;
    }
  }
  return pixels;
}

// Every pixel converted on its own: what the planes must hold.
std::vector<YCbCr> each_pixel(const std::vector<u32>& pixels) {
  // The reference rests on ycbcr_of alone, which the test above pins to known colours.
  std::vector<YCbCr> out;
  for (const u32 p : pixels) out.push_back(ycbcr_of(p));
  return out;
}

TEST(YCbCr, PlanesAreEveryPixelConvertedAfterEachPartialChange) {
  struct Step {
    const char* name;
    int first_row;  // rows [first_row, end_row) are drawn anew and marked
    int end_row;    // clipped to the canvas
  };
  const Step steps[] = {{"the first frame", 0, 1000},
                        {"nothing", 0, 0},
                        {"one row", 7, 8},
                        {"a band", 20, 41},
                        {"the last row", 47, 48}};
  for (const Size size : {Size{64, 48}, Size{63, 47}}) {
    for (const auto chroma : {YCbCrPlanes::Chroma::k444, YCbCrPlanes::Chroma::k420}) {
      // One object lives through all the steps, so rows left unmarked must keep their values from
      // earlier conversions.
      YCbCrPlanes planes(size, chroma);
      std::vector<u32> pixels = picture(size, 1);
      u32 seed = 2;
      for (const Step& step : steps) {
        // The flags start at zero for each step, so only rows redrawn in this step are marked.
        std::vector<u8> rows(static_cast<std::size_t>(size.height), 0);
        const std::vector<u32> fresh = picture(size, seed++);
        for (int y = step.first_row; y < std::min(step.end_row, size.height); ++y) {
          rows[y] = 1;
          std::copy_n(&fresh[static_cast<std::size_t>(y) * size.width], size.width,
                      &pixels[static_cast<std::size_t>(y) * size.width]);
        }
        planes.convert(pixels, rows);
        const std::vector<YCbCr> want = each_pixel(pixels);
        const auto w = static_cast<std::size_t>(size.width);
        const auto h = static_cast<std::size_t>(size.height);
        const std::span<const u8> got = planes.bytes();
        const std::string where = std::string(step.name) + " at " + std::to_string(w) + " × " +
                                  std::to_string(h) +
                                  (chroma == YCbCrPlanes::Chroma::k444 ? " 4:4:4" : " 4:2:0");
        for (std::size_t i = 0; i < w * h; ++i) {
          ASSERT_EQ(got[i], want[i].y) << where << ": Y' of pixel " << i;
        }
        if (chroma == YCbCrPlanes::Chroma::k444) {
          ASSERT_EQ(got.size(), w * h * 3) << where;
          for (std::size_t i = 0; i < w * h; ++i) {
            ASSERT_EQ(got[w * h + i], want[i].cb) << where << ": Cb of pixel " << i;
            ASSERT_EQ(got[2 * w * h + i], want[i].cr) << where << ": Cr of pixel " << i;
          }
          continue;
        }
        // Odd sizes round up: 63 × 47 has 32 × 24 chroma samples, so the buffer holds 2961 + 2 *
        // 768 = 4497 bytes.
        const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        ASSERT_EQ(got.size(), w * h + 2 * cw * ch) << where;
        for (std::size_t cy = 0; cy < ch; ++cy) {
          for (std::size_t cx = 0; cx < cw; ++cx) {
            int cb = 0, cr = 0;
            // At an odd edge the last row or column counts twice, so the divisor stays 4. A block
            // may also mix marked and unmarked rows: redrawing row 7 alone changes the chroma it
            // shares with row 6.
            for (const std::size_t y : {2 * cy, std::min(2 * cy + 1, h - 1)}) {
              for (const std::size_t x : {2 * cx, std::min(2 * cx + 1, w - 1)}) {
                cb += want[y * w + x].cb;
                cr += want[y * w + x].cr;
              }
            }
            // Adding 2 rounds halves up: a sum of 510 gives 128, and 509 gives 127.
            ASSERT_EQ(got[w * h + cy * cw + cx], (cb + 2) / 4)
                << where << ": Cb at " << cx << ", " << cy;
            ASSERT_EQ(got[w * h + cw * ch + cy * cw + cx], (cr + 2) / 4)
                << where << ": Cr at " << cx << ", " << cy;
          }
        }
      }
    }
  }
}

TEST(YCbCr, RejectsAFrameOfAnotherSize) {
  YCbCrPlanes planes({4, 2}, YCbCrPlanes::Chroma::k420);
  // A 4 × 2 canvas needs 8 pixels; the row flags have the right length, so only the pixel count is
  // wrong.
  const std::vector<u32> pixels(7, 0);
  const std::vector<u8> rows(2, 1);
  EXPECT_THROW(planes.convert(pixels, rows), std::invalid_argument);
  // An empty canvas is refused on construction, before any convert.
  EXPECT_THROW(YCbCrPlanes({0, 2}, YCbCrPlanes::Chroma::k444), std::invalid_argument);
}

}  // namespace
}  // namespace sp
