// The painter: the scaler's pixels at every size, painted again only where memory or colours
// changed, and cut off at the target's edges.
#include "screen/screen_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "screen/compose.h"
#include "screen/scale.h"

namespace sp {
namespace {

// A mode 13h frame whose neighbouring pixels differ (so every mixed pixel shows), or text.
VideoSnapshot painter_frame(u8 mode, u16 display_start = 0, u16 line_compare = 0x3FF) {
  VideoSnapshot video;
  video.mode = mode;
  video.vram.resize(mode == 0x13 ? 64000 : 4000);
  for (std::size_t i = 0; i < video.vram.size(); ++i) {
    video.vram[i] =
        static_cast<u8>(mode == 0x13 ? (i * 7 + i / 320 * 13) : (i % 2 ? 0x1E + i : 'A' + i % 26));
  }
  for (int i = 0; i < 768; ++i) video.dac[i] = static_cast<u8>((i * 37) % 64);
  video.display_start = display_start;
  video.line_compare = line_compare;
  return video;
}

struct Painted {
  std::vector<u32> pixels;
  RowSpan rows;
};

Painted paint_into(ScreenPainter& painter, const VideoSnapshot& video, Size size, Rect picture) {
  std::vector<u32> pixels(std::size_t(size.width) * size.height);
  const PaintTarget target{pixels.data(), size.width, size, picture};
  const RowSpan rows = painter.paint(video.view(), {}, target, false);
  return {std::move(pixels), rows};
}

TEST(ScreenPainter, PaintsThePixelsOfTheScalerAtEverySize) {
  struct Case {
    const char* what;
    VideoSnapshot video;
    Aspect aspect;
    Size size;
  };
  const Case cases[] = {
      {"mode 13h in the default window", painter_frame(0x13), Aspect::k4by3, {960, 720}},
      {"mode 13h, columns mixed too", painter_frame(0x13), Aspect::k4by3, {1000, 750}},
      {"mode 13h at whole multiples", painter_frame(0x13), Aspect::kSquare, {640, 400}},
      {"mode 13h split at 250", painter_frame(0x13, 0, 250), Aspect::k4by3, {960, 720}},
      {"mode 13h scrolled, split at 100",
       painter_frame(0x13, 640, 100),
       Aspect::k4by3,
       {1280, 960}},
      {"text in the default window", painter_frame(0x03), Aspect::k4by3, {960, 720}},
      {"text smaller than itself", painter_frame(0x03), Aspect::k4by3, {400, 300}},
      {"text at whole multiples", painter_frame(0x03), Aspect::kSquare, {1440, 800}},
  };
  for (const Case& c : cases) {
    ComposedScreen composed;
    compose_screen(c.video.view(), composed);
    ScreenScaler scaler(c.aspect, c.size);
    std::vector<u32> want;
    scaler.scale(composed, want);
    ScreenPainter painter;
    const Painted got = paint_into(painter, c.video, c.size, {0, 0, c.size.width, c.size.height});
    ASSERT_EQ(got.pixels.size(), want.size()) << c.what;
    int wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (got.pixels[i] != want[i] && wrong++ < 3) {
        ADD_FAILURE() << c.what << ": pixel " << i % c.size.width << "," << i / c.size.width
                      << " is " << std::hex << got.pixels[i] << ", the scaler's " << want[i];
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(got.rows.first, 0) << c.what;
    EXPECT_EQ(got.rows.end, c.size.height) << c.what;
  }
}

// Each change paints the rows it shows in and no others, and the picture is as a fresh paint.
TEST(ScreenPainter, PaintsAgainOnlyTheRowsThatChanged) {
  const Size size{960, 720};
  const Rect picture{0, 0, 960, 720};
  struct Case {
    const char* what;
    std::function<void(VideoSnapshot&)> change;
    int first, end;  // the rows painted; 0, 0: none
  };
  const Case cases[] = {
      {"nothing", [](VideoSnapshot&) {}, 0, 0},
      // FrameBuffer row 100 is scan lines 200 and 201: rows 360 to 363.6 of 720.
      {"one FrameBuffer row", [](VideoSnapshot& v) { v.vram[100 * 320 + 5] ^= 1; }, 360, 364},
      {"a colour no pixel shows", [](VideoSnapshot& v) { v.dac[202 * 3] ^= 1; }, 0, 0},
      {"a colour of one row", [](VideoSnapshot& v) { v.dac[200 * 3] ^= 1; }, 36, 40},
      {"the display start", [](VideoSnapshot& v) { v.display_start = 320; }, 0, 720},
      {"the line compare", [](VideoSnapshot& v) { v.line_compare = 200; }, 0, 720},
  };
  for (const Case& c : cases) {
    // Colour 200 in FrameBuffer row 10 only, colour 202 nowhere.
    VideoSnapshot before = painter_frame(0x13);
    for (u8& pixel : before.vram) pixel = pixel == 200 || pixel == 202 ? 201 : pixel;
    before.vram[10 * 320] = 200;
    VideoSnapshot after = before;
    c.change(after);
    ScreenPainter painter;
    std::vector<u32> pixels(std::size_t(size.width) * size.height);
    const PaintTarget target{pixels.data(), size.width, size, picture};
    painter.paint(before.view(), {}, target, false);
    const RowSpan rows = painter.paint(after.view(), {}, target, false);
    EXPECT_EQ(rows.first, c.first) << c.what;
    EXPECT_EQ(rows.end, c.end) << c.what;
    ScreenPainter fresh;
    EXPECT_TRUE(pixels == paint_into(fresh, after, size, picture).pixels) << c.what;
  }
}

// A changed pixel or colour is painted again near where it shows and nowhere else, with the
// pixels of a whole paint (smooth steps mix neighbouring source pixels at the spans' edges),
// and the rectangles given to the window hold every pixel painted.
TEST(ScreenPainter, PaintsOnlyNearTheChangedPixels) {
  // Source boxes: columns [x0, x1) of scan lines [y0, y1).
  struct Box {
    int x0, y0, x1, y1;
  };
  struct Case {
    const char* what;
    VideoSnapshot before;
    std::function<void(VideoSnapshot&)> change;
    std::vector<Box> near;  // where the change shows; empty: nowhere
  };
  // Mode 13h: colour 200 at four pixels far apart, colour 202 nowhere.
  VideoSnapshot graphics = painter_frame(0x13);
  for (u8& pixel : graphics.vram) pixel = pixel == 200 || pixel == 202 ? 201 : pixel;
  const int dots[][2] = {{5, 3}, {100, 50}, {160, 51}, {319, 199}};  // x, FrameBuffer row
  for (const auto& dot : dots) graphics.vram[dot[1] * 320 + dot[0]] = 200;
  // Text: spaces in colour 7 on 0, one "X" in colour 5 at row 3, column 10.
  VideoSnapshot text = painter_frame(0x03);
  for (std::size_t cell = 0; cell < 2000; ++cell) {
    text.vram[cell * 2] = ' ';
    text.vram[cell * 2 + 1] = 0x07;
  }
  text.vram[(3 * 80 + 10) * 2] = 'X';
  text.vram[(3 * 80 + 10) * 2 + 1] = 0x05;
  const Case cases[] = {
      {"one pixel of memory",
       graphics,
       [](VideoSnapshot& v) { v.vram[50 * 320 + 100] ^= 1; },
       {{100, 100, 101, 102}}},
      {"a colour at four pixels",
       graphics,
       [](VideoSnapshot& v) { v.dac[200 * 3 + 2] ^= 4; },
       {{5, 6, 6, 8}, {100, 100, 101, 102}, {160, 102, 161, 104}, {319, 398, 320, 400}}},
      {"a colour no pixel shows", graphics, [](VideoSnapshot& v) { v.dac[202 * 3] ^= 1; }, {}},
      {"the colour of one character",
       text,
       [](VideoSnapshot& v) { v.dac[5 * 3] ^= 8; },
       {{90, 48, 99, 64}}},
      {"the foreground of spaces", text, [](VideoSnapshot& v) { v.dac[7 * 3] ^= 8; }, {}},
  };
  struct Place {
    const char* what;
    Size size;
    Rect picture;
  };
  const Place places[] = {
      {"the default window", {960, 720}, {0, 0, 960, 720}},
      {"columns mixed too", {1000, 750}, {0, 0, 1000, 750}},
      {"whole multiples", {640, 400}, {0, 0, 640, 400}},
      {"smaller than the screen", {400, 300}, {0, 0, 400, 300}},
      {"cut off and moved", {500, 300}, {-200, -100, 960, 800}},
  };
  constexpr u32 kUnpainted = 0x00ABCDEF;  // no alpha: the painter never gives it
  for (const Case& c : cases) {
    for (const Place& place : places) {
      const std::string what = std::string(c.what) + ", " + place.what;
      const Size size = place.size;
      const Rect& picture = place.picture;
      VideoSnapshot after = c.before;
      c.change(after);
      ScreenPainter painter;
      std::vector<u32> pixels(std::size_t(size.width) * size.height);
      const PaintTarget target{pixels.data(), size.width, size, picture};
      painter.paint(c.before.view(), {}, target, false);
      const std::vector<u32> shown = pixels;
      std::fill(pixels.begin(), pixels.end(), kUnpainted);
      painter.paint(after.view(), {}, target, false);
      const std::vector<Rect>& rects = painter.changed_rects();
      ScreenPainter fresh;
      const std::vector<u32> want = paint_into(fresh, after, size, picture).pixels;
      const int source_width = after.mode == 0x13 ? 320 : 720;
      int wrong = 0;
      bool any_painted = false;
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const std::size_t i = std::size_t(y) * size.width + x;
          const bool painted = pixels[i] != kUnpainted;
          any_painted = any_painted || painted;
          const u32 now = painted ? pixels[i] : shown[i];
          // The source position of the pixel, and whether it is near a box: within one source
          // pixel, as the smooth steps mix neighbours.
          const double sx = (x - picture.x + 0.5) * source_width / picture.width;
          const double sy = (y - picture.y + 0.5) * 400.0 / picture.height;
          const double reach_x = 1.0 + double(source_width) / picture.width;
          const double reach_y = 1.0 + 400.0 / picture.height;
          const bool near = std::any_of(c.near.begin(), c.near.end(), [&](const Box& b) {
            return sx > b.x0 - reach_x && sx < b.x1 + reach_x && sy > b.y0 - reach_y &&
                   sy < b.y1 + reach_y;
          });
          const bool in_rect = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          });
          std::string fault;
          if (now != want[i]) fault = "is not the pixel of a whole paint";
          if (painted && !near) fault = "was painted far from the change";
          if (painted && !in_rect) fault = "was painted outside the rectangles";
          if (!fault.empty() && wrong++ < 3)
            ADD_FAILURE() << what << ": " << x << "," << y << " " << fault;
        }
      }
      EXPECT_EQ(wrong, 0) << what;
      EXPECT_EQ(rects.empty(), !any_painted) << what;
    }
  }
}

TEST(ScreenPainter, ABlinkPhaseOrANewTargetPaintsEverything) {
  const VideoSnapshot text = painter_frame(0x03);
  ScreenPainter painter;
  std::vector<u32> pixels(960 * 720);
  const PaintTarget target{pixels.data(), 960, {960, 720}, {0, 0, 960, 720}};
  ComposeOptions blink;
  blink.blink = true;
  EXPECT_EQ(painter.paint(text.view(), blink, target, false).end, 720);
  EXPECT_TRUE(painter.paint(text.view(), blink, target, false).empty());
  blink.blink_visible = false;
  EXPECT_EQ(painter.paint(text.view(), blink, target, false).end, 720) << "the other phase";
  EXPECT_EQ(painter.paint(text.view(), blink, target, true).end, 720) << "asked for";
  const PaintTarget moved{pixels.data(), 960, {960, 720}, {0, 0, 960, 600}};
  EXPECT_EQ(painter.paint(text.view(), blink, moved, false).end, 600) << "another picture size";
}

// Text row 3 alone in colour 5 (DAC register 5): a new value of that register paints its 16
// scan lines, rows 86.4 to 115.2 of 720, and the picture is as a fresh paint.
TEST(ScreenPainter, TextRowsOfAChangedAttributeColourArePaintedAgain) {
  VideoSnapshot text = painter_frame(0x03);
  for (std::size_t cell = 0; cell < 2000; ++cell)
    text.vram[cell * 2 + 1] = cell / 80 == 3 ? 0x15 : 0x17;
  ScreenPainter painter;
  std::vector<u32> pixels(960 * 720);
  const PaintTarget target{pixels.data(), 960, {960, 720}, {0, 0, 960, 720}};
  painter.paint(text.view(), {}, target, false);
  text.dac[5 * 3 + 1] ^= 8;
  const RowSpan rows = painter.paint(text.view(), {}, target, false);
  EXPECT_EQ(rows.first, 86);
  EXPECT_EQ(rows.end, 116);
  ScreenPainter fresh;
  EXPECT_TRUE(pixels == paint_into(fresh, text, {960, 720}, {0, 0, 960, 720}).pixels);
}

TEST(ScreenPainter, APictureLargerThanTheTargetIsCutOff) {
  const VideoSnapshot video = painter_frame(0x13);
  ScreenPainter whole;
  const Painted full = paint_into(whole, video, {960, 800}, {0, 0, 960, 800});
  ScreenPainter cut;
  const Painted part = paint_into(cut, video, {500, 300}, {-200, -100, 960, 800});
  EXPECT_EQ(part.rows.first, 0);
  EXPECT_EQ(part.rows.end, 300);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 500; ++x) {
      ASSERT_EQ(part.pixels[y * 500 + x], full.pixels[(y + 100) * 960 + x + 200]) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace sp
