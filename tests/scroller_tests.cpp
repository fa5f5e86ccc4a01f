// The scroller: glyph pitch, the first frame, the block move's gap filling, glyph cells read from
// the font sheet, the path layouts, the two shipped-like shows played headless, and the
// straight-move drawing of validated shows against the exact 16-bit path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "run/session.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/player_rig.h"

namespace sp::test {
namespace {

// ---------------------------------------------------------------- glyph pitch

struct PitchCase {
  u16 speed;
  u16 width;
  int pitch;
};

void PrintTo(const PitchCase& c, std::ostream* os) {
  *os << "speed " << c.speed << ", width " << c.width;
}

class GlyphPitch : public testing::TestWithParam<PitchCase> {};

// Along row 0 of a straight path, the glyphs of "AB" (repeated through RESTART) start every
// `pitch` columns; each shows its first min(width, pitch) columns in order.
TEST_P(GlyphPitch, GlyphsStartEveryPitchColumns) {
  const PitchCase t = GetParam();
  ShowBuilder b;
  with_test_font(b, t.width, 2);
  b.scroll_speed(t.speed).path(straight_path(100)).script(bytes_of({'A', 'B', code::RESTART}));
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  PlayerRig rig(b);
  rig.frames(200);

  std::vector<int> starts;
  for (int x = 0; x < 100; ++x) {
    const u8 v = rig.pixel(x, 0);
    if (v != 0 && column_of(v) == 0 && row_of(v) == 0) starts.push_back(x);
  }
  ASSERT_GE(starts.size(), 3u);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const int x = starts[i];
    EXPECT_EQ(starts[i + 1] - x, t.pitch) << "glyph starting at x = " << x;
    EXPECT_NE(parity_of(rig.pixel(x, 0)), parity_of(rig.pixel(starts[i + 1], 0)))
        << "A and B alternate, also across RESTART";
    for (int k = 0; k < std::min<int>(t.width, t.pitch); ++k) {
      EXPECT_EQ(rig.pixel(x + k, 0), rig.pixel(x, 0) + k) << "x = " << x + k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphPitch,
                         testing::Values(PitchCase{2, 18, 18},  // abut
                                         PitchCase{2, 25, 24},  // the 25th column never shows
                                         PitchCase{4, 18, 20},  // a 2-column gap
                                         PitchCase{1, 8, 7}, PitchCase{3, 8, 9}),
                         [](const testing::TestParamInfo<PitchCase>& info) {
                           return "speed_" + std::to_string(info.param.speed) + "_width_" +
                                  std::to_string(info.param.width);
                         });

// Speed 4, width 18: the 2-column gap holds, in each row but the last, the two bytes that left
// the first columns of the row below when the previous glyph was staged; in the last row, the
// previous glyph's columns 14 and 15, which the end of the used part kept.
TEST(ScrollBuffer, GapIsFilledFromTheRowBelowAndInTheLastRowFromTheEnd) {
  constexpr int kWidth = 40;
  constexpr int kHeight = 3;
  ShowBuilder b;
  with_test_font(b, 18, kHeight);
  b.scroll_speed(4).path(straight_path(kWidth)).script(bytes_of({'A', 'B', code::RESTART}));
  PlayerRig rig(b);
  rig.frames(40);  // the text has reached the left end of the path

  // Run to a frame that stages a glyph (glyph_progress is then 0 + 4), noting the row-below
  // bytes that its block move carries up.
  u8 below[kHeight - 1][2] = {};
  for (int guard = 0;; ++guard) {
    ASSERT_LT(guard, 10);
    for (int r = 0; r + 1 < kHeight; ++r) {
      below[r][0] = rig.buffer(r + 1, 0);
      below[r][1] = rig.buffer(r + 1, 1);
    }
    rig.frame();
    if (rig.show().glyph_progress() == 4) break;
  }
  const u8 staged_first = rig.buffer(0, kWidth - 4);
  ASSERT_EQ(column_of(staged_first), 0);
  const int staged = parity_of(staged_first);  // 0: A, 1: B

  rig.frames(5);  // the next glyph is staged in the fifth frame: pitch 20
  ASSERT_EQ(rig.show().glyph_progress(), 4);
  const int gap = kWidth - 6;  // the previous glyph ends at column kWidth - 7
  EXPECT_EQ(column_of(rig.pixel(gap - 1, 0)), 17);
  for (int r = 0; r + 1 < kHeight; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(row_of(below[r][0]), (r + 1) % 4) << "the bytes come from the row below";
    EXPECT_EQ(rig.pixel(gap, r), below[r][0]);
    EXPECT_EQ(rig.pixel(gap + 1, r), below[r][1]);
  }
  EXPECT_EQ(rig.pixel(gap, kHeight - 1), glyph_colour(staged, kHeight - 1, 14));
  EXPECT_EQ(rig.pixel(gap + 1, kHeight - 1), glyph_colour(staged, kHeight - 1, 15));
}

// ---------------------------------------------------------------- first frame, standstill

TEST(Scroller, FirstFrameShowsColourZeroAndTheFirstGlyphsFirstColumns) {
  ShowBuilder b;
  with_test_font(b, 8, 8);
  b.scroll_speed(2).path(straight_path(20)).picture(std::vector<u8>(64000, 77));
  PlayerRig rig(b);
  rig.frame();
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 18; ++x) ASSERT_EQ(rig.pixel(x, r), 0) << x << "," << r;
    EXPECT_EQ(rig.pixel(18, r), glyph_colour(0, r, 0));
    EXPECT_EQ(rig.pixel(19, r), glyph_colour(0, r, 1));
    EXPECT_EQ(rig.pixel(20, r), 77) << "beside the path the picture stays";
  }
  EXPECT_EQ(rig.pixel(0, 8), 77);
  rig.frame();
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(rig.pixel(15, r), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.pixel(16 + k, r), glyph_colour(0, r, k));
  }
}

TEST(Scroller, AtSpeedZeroThePathIsDrawnAgainEveryFrame) {
  ShowBuilder b;
  with_test_font(b, 8, 8);
  b.scroll_speed(0).path(straight_path(20)).picture(std::vector<u8>(64000, 77));
  PlayerRig rig(b);
  rig.frames(3);
  for (int x = 0; x < 20; ++x) ASSERT_EQ(rig.pixel(x, 3), 0);
  rig.pc().memory().write8(Pc::kVgaSegment, 3 * 320 + 5, 99);
  rig.frame();
  EXPECT_EQ(rig.pixel(5, 3), 0);
  EXPECT_EQ(rig.show().script_pos(), 0) << "one glyph code read per frame: 'A', RESTART, 'A'...";
}

// ---------------------------------------------------------------- glyph cells

TEST(StageGlyph, CellPastTheSheetsRightEdgeContinuesOnTheNextSheetRow) {
  ShowBuilder b;
  b.glyph_size(8, 2).glyph_offset('A', 315).scroll_speed(2).path(straight_path(20));
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 8; ++k) {
      const u8 colour = static_cast<u8>(10 + k + 20 * r);
      if (k < 5) {
        b.font_pixel(315 + k, r, colour);
      } else {
        b.font_pixel(k - 5, r + 1, colour);
      }
    }
  }
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  PlayerRig rig(b);
  rig.frames(4);
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(rig.pixel(12 + k, r), 10 + k + 20 * r) << r << "," << k;
  }
}

// ---------------------------------------------------------------- path layouts

// Draws a buffer holding 1 + 16 r + c at (row r, column c) along the given path.
struct Drawn {
  std::unique_ptr<PlayerRig> rig;
  u8 at(int x, int y) const { return rig->pixel(x, y); }
};
Drawn draw_pattern(std::vector<u16> path, std::vector<u16> steps, u16 height, bool validated) {
  ShowBuilder b;
  b.glyph_size(4, height).row_steps(steps).path(path);
  EXPECT_FALSE(has_errors(validate_show(b.image())));
  Drawn d{std::make_unique<PlayerRig>(b, validated)};
  const int row_length = static_cast<int>(path.size()) + 4;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < static_cast<int>(path.size()); ++c) {
      d.rig->show().set_data8(static_cast<u16>(field::kScrollBuffer + r * row_length + c),
                              static_cast<u8>(1 + 16 * r + c));
    }
  }
  draw_scroller(d.rig->player());
  return d;
}
u8 pattern(int r, int c) {
  return static_cast<u8>(1 + 16 * r + c);
}

class PathLayout : public testing::TestWithParam<bool> {};  // validated or not

TEST_P(PathLayout, TwoColumnsOnOneXTheSecondOneLineHigher) {
  const Drawn d = draw_pattern({50 * 320 + 100, 49 * 320 + 100}, {}, 4, GetParam());
  for (int r = 0; r < 4; ++r) EXPECT_EQ(d.at(100, 49 + r), pattern(r, 1)) << r;
  EXPECT_EQ(d.at(100, 53), pattern(3, 0)) << "below it, the first column's last row";
}

TEST_P(PathLayout, RowStepZeroPutsEveryRowOnOnePixelAndTheLastStays) {
  const Drawn d = draw_pattern(straight_path(3, 0, 10), {0, 0, 0, 0}, 4, GetParam());
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(d.at(c, 10), pattern(3, c));
    EXPECT_EQ(d.at(c, 11), 0);
  }
}

TEST_P(PathLayout, RowStepMinus320GoesOneLineUp) {
  const Drawn d = draw_pattern(straight_path(3, 0, 50), {0, 65216, 65216, 65216}, 4, GetParam());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(d.at(c, 50 - r), pattern(r, c)) << r << "," << c;
  }
  EXPECT_EQ(d.at(0, 51), 0);
}

// Row step 0 is 62,336 (-3,200): the running offset passes 65,535 at row 11 and goes on from 0.
TEST_P(PathLayout, RunningOffsetPast65535ContinuesFromZero) {
  std::vector<u16> steps(14, 320);
  steps[0] = 62336;
  const Drawn d = draw_pattern(straight_path(3, 0, 20), steps, 14, GetParam());
  for (int r = 0; r < 14; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(d.at(c, 10 + r), pattern(r, c)) << r << "," << c;
  }
}

// Runs of adjacent pixels of every length the fast path moves in one piece, each on a line of its
// own, and a single pixel between two of them.
TEST_P(PathLayout, RunsOfEveryLengthLandWhereTheyBelong) {
  std::vector<u16> path;
  std::vector<std::pair<int, int>> at;  // (x, y) of each column
  int x = 0;
  int y = 20;
  for (int length : {1, 2, 3, 5, 8, 9, 16, 17, 32, 40, 1}) {
    for (int i = 0; i < length; ++i, ++x) {
      path.push_back(static_cast<u16>(y * 320 + x));
      at.emplace_back(x, y);
    }
    y += 7;
  }
  const Drawn d = draw_pattern(path, {}, 4, GetParam());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < static_cast<int>(path.size()); ++c) {
      ASSERT_EQ(d.at(at[c].first, at[c].second + r), pattern(r, c)) << r << "," << c;
    }
  }
  EXPECT_EQ(d.at(x, 20), 0) << "nothing past the path's last column";
  EXPECT_EQ(d.at(1, 20), 0) << "nothing past a run's end";
}

INSTANTIATE_TEST_SUITE_P(FastAndExact, PathLayout, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Validated") : std::string("Exact");
                         });

// ---------------------------------------------------------------- shows like the shipped ones

struct ShippedLike {
  ShowBuilder builder;
  std::vector<u16> path;
  u16 width = 0;
  u16 height = 0;
  std::string text;
};

std::vector<u8> text_script(const std::string& text) {
  std::vector<u8> s(text.begin(), text.end());
  s.push_back(code::RESTART);
  s.push_back(0x1A);
  return s;
}

std::vector<u8> stripes_picture() {
  std::vector<u8> picture(64000);
  for (int i = 0; i < 64000; ++i) picture[i] = static_cast<u8>(200 + (i / 320 + i % 320) % 50);
  return picture;
}

// One row at y = 15 from x = 172 to 319, without x = 232..233 and 300..303; 18 × 17 glyphs.
ShippedLike first_shipped_like() {
  ShippedLike s;
  for (int x = 172; x <= 319; ++x) {
    if ((x >= 232 && x <= 233) || (x >= 300 && x <= 303)) continue;
    s.path.push_back(static_cast<u16>(15 * 320 + x));
  }
  s.width = 18;
  s.height = 17;
  s.text = "Hello from the first layout ";
  with_test_font(s.builder, s.width, s.height);
  s.builder.path(s.path).script(text_script(s.text)).picture(stripes_picture());
  return s;
}

// A 330-column curve from (0, 67) to (319, 9): flat, diagonal, a steep climb with two columns on
// each x one line apart, flat again; 25 × 24 glyphs.
ShippedLike second_shipped_like() {
  ShippedLike s;
  auto at = [&](int x, int y) { s.path.push_back(static_cast<u16>(y * 320 + x)); };
  for (int x = 0; x < 100; ++x) at(x, 67);
  for (int x = 100; x <= 138; ++x) at(x, 67 - (x - 100));
  for (int x = 139; x <= 148; ++x) {
    const int y = 28 - 2 * (x - 139);
    at(x, y);
    at(x, y - 1);
  }
  for (int x = 149; x <= 319; ++x) at(x, 9);
  s.width = 25;
  s.height = 24;
  s.text = "And the second one, on a curve ";
  with_test_font(s.builder, s.width, s.height);
  s.builder.path(s.path).script(text_script(s.text)).picture(stripes_picture());
  return s;
}

// Where the text stands after main-loop frame n at speed 2: glyph j of the endless text
// is staged in frame j × (pitch / 2) and has moved 2 (frames since then + 1) columns; visible
// column c shows its column g = c - scroller_width + moved, for the one j with 0 <= g < pitch.
std::vector<u8> expected_screen(const ShippedLike& s, int n) {
  const int pitch = (s.width - 1 + 1) / 2 * 2;  // smallest multiple of 2 >= width - 1
  const int frames_per_glyph = pitch / 2;
  const int sw = static_cast<int>(s.path.size());
  std::vector<u8> screen = stripes_picture();
  for (int r = 0; r < s.height; ++r) {
    for (int c = 0; c < sw; ++c) {
      u8 colour = 0;
      for (int j = 0; j * frames_per_glyph <= n; ++j) {
        const int g = c - sw + 2 * (n - j * frames_per_glyph + 1);
        if (g >= 0 && g < pitch) {
          const char letter = s.text[j % s.text.size()];
          // Codes without a cell of their own hold offset 0: the cell of 'A'.
          const int i =
              std::isalpha(static_cast<unsigned char>(letter)) ? std::toupper(letter) - 'A' : 0;
          colour = glyph_colour(i, r, g);
        }
      }
      screen[s.path[c] + 320 * r] = colour;
    }
  }
  return screen;
}

struct Capture : Host {
  explicit Capture(Pc& machine) : pc(machine) {}
  Pc& pc;
  std::vector<u32> at;
  std::vector<std::vector<u8>> frames;
  void present(const Frame& frame, KeyPort&) override {
    if (std::find(at.begin(), at.end(), frame.number) == at.end()) return;
    const auto fb = pc.frame_buffer();
    frames.emplace_back(fb.begin(), fb.end());
  }
};

class ShippedLikeShow : public testing::TestWithParam<int> {};

TEST_P(ShippedLikeShow, TextScrollsAlongThePathAtItsGlyphPitch) {
  const ShippedLike s = GetParam() == 1 ? first_shipped_like() : second_shipped_like();
  ASSERT_EQ(s.path.size(), GetParam() == 1 ? 142u : 330u);
  const auto findings = validate_show(s.builder.image());
  ASSERT_TRUE(findings.empty()) << findings.front().text();

  SessionOptions options;
  options.frame_limit = 1400;
  options.keys = parse_key_list("1300:esc");
  Session session(parse_show_file(s.builder.executable()), std::move(options));
  Capture capture(session.pc());
  capture.at = {0, 1, 2, 30, 301, 777, 1299};
  session.add_host(&capture);
  const RunResult result = session.run();
  EXPECT_EQ(result.end, RunResult::End::kProgramExit);
  ASSERT_EQ(capture.frames.size(), capture.at.size());
  // The frame presented in main-loop frame n shows the drawing of frame n - 1.
  EXPECT_EQ(capture.frames[0], stripes_picture());
  for (std::size_t k = 1; k < capture.at.size(); ++k) {
    const int n = static_cast<int>(capture.at[k]) - 1;
    const auto want = expected_screen(s, n);
    const auto& got = capture.frames[k];
    int first_difference = -1;
    for (int i = 0; i < 64000 && first_difference < 0; ++i) {
      if (want[i] != got[i]) first_difference = i;
    }
    EXPECT_EQ(first_difference, -1)
        << "after main-loop frame " << n << ": first difference at x = " << first_difference % 320
        << ", y = " << first_difference / 320 << ": expected " << int(want[first_difference])
        << ", got " << int(got[first_difference]);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShippedLikeShow, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("FirstStraight")
                                                  : std::string("SecondCurve");
                         });

// ---------------------------------------------------------------- fast path against exact path

struct AllFrames : Host {
  explicit AllFrames(Pc& machine) : pc(machine) {}
  Pc& pc;
  std::vector<std::vector<u8>> frames;  // FrameBuffer then DAC, per frame
  void present(const Frame&, KeyPort&) override {
    std::vector<u8> bytes(pc.frame_buffer().begin(), pc.frame_buffer().end());
    bytes.insert(bytes.end(), pc.dac().begin(), pc.dac().end());
    frames.push_back(std::move(bytes));
  }
};

std::vector<std::vector<u8>> play_all_frames(const ShowBuilder& b, bool validated, u32 frames) {
  SessionOptions options;
  options.frame_limit = frames;
  options.fast_paths = validated;
  Session session(parse_show_file(b.executable()), std::move(options));
  AllFrames sink(session.pc());
  session.add_host(&sink);
  session.run();
  return std::move(sink.frames);
}

ShowBuilder palette_show() {
  ShowBuilder b;
  with_test_font(b, 8, 8);
  std::vector<u8> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<u8>(i * 7 % 64);
  b.picture_palette(palette).path(straight_path(60, 10, 100)).picture(stripes_picture());
  b.script(bytes_of({code::CYCLE_ADD,
                     200,
                     210,
                     0,
                     'A',
                     code::CYCLE_ADD,
                     205,
                     220,
                     2,
                     'B',
                     code::PALETTE_COPY,
                     10,
                     20,
                     203,
                     'C',
                     code::CYCLE_ADD,
                     0,
                     1,
                     255,
                     'D',
                     code::CYCLE_RESTORE,
                     code::CYCLE_DROP,
                     'E',
                     code::CYCLE_RESTORE,
                     'F',
                     code::RESTART}));
  return b;
}

ShowBuilder gap_show() {
  ShowBuilder b;
  with_test_font(b, 18, 5);
  b.scroll_speed(4).path(straight_path(50, 0, 40)).script(bytes_of({'A', 'B', 'C', code::RESTART}));
  return b;
}

// A cell that ends at the sheet's last byte, reading the data area's first 11 bytes.
ShowBuilder sheet_end_show() {
  ShowBuilder b;
  b.glyph_size(20, 3).glyph_offset('A', 64000 - 20 - 2 * 320).path(straight_path(40, 0, 50));
  for (int i = 0; i < 11; ++i) b.data8(static_cast<u16>(i), static_cast<u8>(100 + i));
  return b;
}

// Passes validation with a warning only; each pass adds a cycle, and the 21st lands its delay
// on glyph_height, as the DOS program's table did.
ShowBuilder cycle_creep_show() {
  ShowBuilder b;
  with_test_font(b, 8, 4);
  b.scroll_speed(0).path(straight_path(30, 0, 60));
  b.script(bytes_of({code::CYCLE_ADD, 30, 40, 3, 'A', 'B', code::SPEED_UP, code::SPEED_UP, 'C',
                     code::SLOW_DOWN, code::SLOW_DOWN, 'D', code::RESTART}));
  return b;
}

// Also a warning only: each pass slows the text by one, so that it goes below 0.
ShowBuilder slowing_show() {
  ShowBuilder b;
  with_test_font(b, 8, 4);
  b.scroll_speed(3)
      .path(straight_path(30, 0, 60))
      .script(bytes_of({'A', code::SLOW_DOWN, 'B', code::RESTART}));
  return b;
}

struct NamedShow {
  const char* name;
  ShowBuilder (*make)();
};

void PrintTo(const NamedShow& show, std::ostream* os) {
  *os << show.name;
}

class FastAndExactPaths : public testing::TestWithParam<NamedShow> {};

TEST_P(FastAndExactPaths, GiveIdenticalFramesOnAValidShow) {
  const ShowBuilder b = GetParam().make();
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  const auto fast = play_all_frames(b, true, 400);
  const auto exact = play_all_frames(b, false, 400);
  ASSERT_EQ(fast.size(), 400u);
  ASSERT_EQ(exact.size(), 400u);
  for (std::size_t f = 0; f < fast.size(); ++f) {
    ASSERT_TRUE(fast[f] == exact[f]) << "frame " << f << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shows, FastAndExactPaths,
    testing::Values(NamedShow{"FirstShippedLike", [] { return first_shipped_like().builder; }},
                    NamedShow{"SecondShippedLike", [] { return second_shipped_like().builder; }},
                    NamedShow{"Palette", palette_show}, NamedShow{"Gap", gap_show},
                    NamedShow{"SheetEnd", sheet_end_show},
                    NamedShow{"CycleCreep", cycle_creep_show}, NamedShow{"Slowing", slowing_show}),
    [](const testing::TestParamInfo<NamedShow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp::test

namespace sp {
namespace {

TEST(ScrollerForced, AHugeGeometryWrapsInSixteenBits) {
  // (scroller_width + glyph_width) × glyph_height = 53,456 × 53,464: the used size wraps to
  // 16 bits as on the PC (a fuzzer found the product overflowing the C++ int).
  ShowBuilder b;
  b.path(std::vector<u16>(8000, 0));
  b.glyph_size(45456, 53464);
  const ShowFile file = parse_show_file(b.executable());
  SessionOptions options;
  options.frame_limit = 3;
  options.fast_paths = false;
  Session session(file, options);
  // Far more than a frame's work for the DOS program.
  EXPECT_EQ(session.run().end, RunResult::End::kHalted);
}

// A played-anyway show whose work in one frame no DOS machine could do stops where that work
// would begin, with the routine and the fields named.
struct HeavyFrame {
  const char* name;
  std::function<void(ShowBuilder&)> make;
  const char* message;
};

void PrintTo(const HeavyFrame& c, std::ostream* os) {
  *os << c.name;
}

class ScrollerForcedWork : public testing::TestWithParam<HeavyFrame> {};

TEST_P(ScrollerForcedWork, StopsBeforeTheWork) {
  ShowBuilder b;
  GetParam().make(b);
  const ShowFile file = parse_show_file(b.executable());
  SessionOptions options;
  options.frame_limit = 100;
  options.fast_paths = false;
  Session session(file, options);
  const RunResult result = session.run();
  ASSERT_EQ(result.end, RunResult::End::kHalted);
  EXPECT_NE(result.halted.find(GetParam().message), std::string::npos) << result.halted;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollerForcedWork,
    testing::Values(
        HeavyFrame{"AGeometryNoDosMachineCouldDraw",
                   [](ShowBuilder& b) {
                     // Rows of 4,096 bytes: the staging columns of the 512 rows meet none of
                     // the scroller's fields, and at speed 0 nothing moves.
                     b.glyph_size(1, 512).scroll_speed(0).path(std::vector<u16>(4095, 0));
                   },
                   "drawing the scroller (glyph_height 512 × scroller_width 4,095) asks for "
                   "2,096,640 byte stores, past 1,048,576 in one frame"},
        // glyph_height 0: the move of 0xFFFE bytes wraps round the data segment and shifts every
        // field down by two bytes, so glyph_width becomes glyph_height and column_offsets[0]
        // scroller_width before the drawing.
        HeavyFrame{"AMoveThatRewritesTheGeometry",
                   [](ShowBuilder& b) {
                     b.glyph_size(0xFFFF, 0).path(std::vector<u16>{0xFFFF, 0});
                   },
                   "drawing the scroller (glyph_height 65,535 × scroller_width 65,535)"},
        HeavyFrame{"StoredCyclesOfThousandsOfBytes",
                   [](ShowBuilder& b) {
                     for (int i = 0; i < 20; ++i) b.cycle_entry(i, {0, 0, 0, 0xFFFD});
                     b.data16(field::kLastCycle, 19);
                   },
                   "of byte_length 65,533 asks for 65,533 byte stores, past 1,048,576 in one "
                   "frame"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
