// The scroll script: when it is read, its control codes, pauses, speed changes and RESTART; and
// scripts that break the limits while they play, run with --force.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scroller/script.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/player_rig.h"

namespace sp::test {
namespace {

ShowBuilder text_show(std::vector<u8> script, u16 speed = 2, int columns = 40) {
  ShowBuilder b;
  with_test_font(b, 8, 2);
  std::vector<u8> palette(768);
  for (int k = 0; k < 256; ++k) {
    palette[3 * k] = static_cast<u8>(k % 64);
    palette[3 * k + 1] = static_cast<u8>(k / 4 % 64);
    palette[3 * k + 2] = static_cast<u8>(63 - k % 64);
  }
  b.picture_palette(palette).scroll_speed(speed).path(straight_path(columns)).script(script);
  return b;
}

// Row 0 of the path, x = 0 to columns - 1.
std::vector<u8> row0(const PlayerRig& rig, int columns = 40) {
  std::vector<u8> row(columns);
  for (int x = 0; x < columns; ++x) row[x] = rig.pixel(x, 0);
  return row;
}

// ---------------------------------------------------------------- glyph_due

struct DueCase {
  u16 speed;
  u16 glyph_width;
  u8 progress;
  bool due;
};

void PrintTo(const DueCase& c, std::ostream* os) {
  *os << "speed " << c.speed << ", glyph_width " << c.glyph_width << ", progress "
      << int(c.progress);
}

class GlyphDue : public testing::TestWithParam<DueCase> {};

TEST_P(GlyphDue, SpeedZeroOrProgressAtTheLowByteThreshold) {
  const DueCase t = GetParam();
  ShowBuilder b;
  PlayerRig rig(b);
  rig.show().set_scroll_speed(t.speed);
  rig.show().set_data16(field::kGlyphWidth, t.glyph_width);
  rig.show().set_glyph_progress(t.progress);
  EXPECT_EQ(glyph_due(rig.player()), t.due);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphDue,
                         testing::Values(DueCase{0, 8, 0, true}, DueCase{2, 8, 6, false},
                                         DueCase{2, 8, 7, true}, DueCase{2, 8, 200, true},
                                         // only the low byte of glyph_width counts: 0x0109 is 9
                                         DueCase{2, 0x0109, 7, false}, DueCase{2, 0x0109, 8, true},
                                         // width 0: the threshold is 255
                                         DueCase{1, 0, 254, false}, DueCase{1, 0, 255, true}),
                         [](const testing::TestParamInfo<DueCase>& info) {
                           const DueCase& c = info.param;
                           return "speed_" + std::to_string(c.speed) + "_width_" +
                                  std::to_string(c.glyph_width) + "_progress_" +
                                  std::to_string(c.progress);
                         });

// ---------------------------------------------------------------- control codes

TEST(ScriptCodes, CycleAddParameterE7IsAColourNotARestart) {
  ShowBuilder b = text_show(
      bytes_of({code::CYCLE_ADD, 0xE7, 0xE9, 0, 'A', 'B', code::CYCLE_DROP, 'C', code::RESTART}));
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  PlayerRig rig(b);
  rig.frame();
  EXPECT_EQ(rig.show().last_cycle(), 0);
  EXPECT_EQ(rig.show().cycle_word(field::kFirstColour, 0), 231);
  EXPECT_EQ(rig.show().cycle_word(field::kEndOffset, 0), 0xE9 * 3);
  EXPECT_EQ(rig.show().script_pos(), 4) << "the index of the glyph code returned";
}

TEST(ScriptCodes, SeveralCodesInARowAllActInOneFrame) {
  ShowBuilder b = text_show(bytes_of({code::SPEED_UP, code::SPEED_UP, code::CYCLE_ADD, 20, 30, 1,
                                      code::PALETTE_COPY, 1, 2, 250, code::SLOW_DOWN, 'A', 'B',
                                      code::CYCLE_DROP, code::SLOW_DOWN, 'C', code::RESTART}));
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  PlayerRig rig(b);
  rig.frame();
  EXPECT_EQ(rig.show().scroll_speed(), 3);
  EXPECT_EQ(rig.show().last_cycle(), 0);
  EXPECT_EQ(rig.dac(250), (std::array<u8, 3>{1, 0, 62}));
  EXPECT_EQ(rig.cycle_palette(250), rig.dac(250));
  EXPECT_EQ(rig.show().glyph_progress(), 3) << "the glyph already moved at the new speed";
  EXPECT_EQ(rig.show().script_pos(), 11);
}

// "A", SPEED_UP, "B" at speed 2: A keeps pitch 8; the speed rises in the frame that takes B.
TEST(ScriptCodes, SpeedChangeTakesEffectAtTheGlyphBoundary) {
  ShowBuilder b =
      text_show(bytes_of({'A', code::SPEED_UP, 'B', 'C', code::SLOW_DOWN, 'D', code::RESTART}));
  PlayerRig rig(b);
  rig.frames(4);
  EXPECT_EQ(rig.show().scroll_speed(), 2);
  rig.frame();  // frame 4 takes B
  EXPECT_EQ(rig.show().scroll_speed(), 3);
  // B moved 3 columns, A 2 × 4 + 3 = 11.
  EXPECT_EQ(rig.pixel(37, 0), glyph_colour(1, 0, 0));
  EXPECT_EQ(rig.pixel(29, 0), glyph_colour(0, 0, 0));
  EXPECT_EQ(rig.pixel(36, 0), glyph_colour(0, 0, 7));
}

// At speed 2: SLOW_DOWN, SLOW_DOWN, X Y Z, SPEED_UP, SPEED_UP, B: three frames of standstill, X,
// Y and Z never show, B follows A at the pitch the text had before.
TEST(ScriptCodes, PauseStandsStillForOneFramePerGlyphCode) {
  ShowBuilder b = text_show(bytes_of({'A', code::SLOW_DOWN, code::SLOW_DOWN, 'X', 'Y', 'Z',
                                      code::SPEED_UP, code::SPEED_UP, 'B', 'C', code::RESTART}));
  for (u8 letter : {'X', 'Y', 'Z'}) b.glyph_offset(letter, 150 * 320);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 8; ++c) b.font_pixel(c, 150 + r, 250);
  }
  ASSERT_FALSE(has_errors(validate_show(b.image())));
  PlayerRig rig(b);
  rig.frames(4);
  const auto before = row0(rig);
  for (int f = 4; f < 7; ++f) {
    rig.frame();
    EXPECT_EQ(rig.show().scroll_speed(), 0);
    EXPECT_EQ(row0(rig), before) << "frame " << f;
  }
  rig.frame();  // frame 7 takes B at speed 2
  EXPECT_EQ(rig.pixel(38, 0), glyph_colour(1, 0, 0));
  EXPECT_EQ(rig.pixel(30, 0), glyph_colour(0, 0, 0));
  EXPECT_EQ(rig.pixel(37, 0), glyph_colour(0, 0, 7));
  for (int f = 0; f < 60; ++f) {
    rig.frame();
    for (int x = 0; x < 40; ++x) ASSERT_NE(rig.pixel(x, 0), 250) << "frame " << f + 8;
  }
}

// At speed 1, SLOW_DOWN then a glyph code: nothing moves until SPEED_UP, and that glyph never
// shows.
TEST(ScriptCodes, SlowDownToZeroHoldsUntilSpeedUp) {
  ShowBuilder b = text_show(
      bytes_of({'A', code::SLOW_DOWN, 'X', 'A', 'A', code::SPEED_UP, 'B', code::RESTART}), 1);
  b.glyph_offset('X', 150 * 320);
  for (int c = 0; c < 8; ++c) b.font_pixel(c, 150, 250);
  PlayerRig rig(b);
  rig.frames(7);  // pitch 7 at speed 1: frame 7 reads SLOW_DOWN and X
  const auto before = row0(rig);
  rig.frames(3);  // X, A, A
  EXPECT_EQ(row0(rig), before);
  rig.frame();  // SPEED_UP, B
  EXPECT_EQ(rig.pixel(39, 0), glyph_colour(1, 0, 0));
  EXPECT_EQ(rig.pixel(32, 0), glyph_colour(0, 0, 0));
  for (int f = 0; f < 40; ++f) {
    rig.frame();
    for (int x = 0; x < 40; ++x) ASSERT_NE(rig.pixel(x, 0), 250);
  }
}

// "ABC", RESTART, 0x1A: C is followed by A at the normal pitch, and nothing after RESTART is read.
TEST(ScriptCodes, RestartContinuesWithoutAGap) {
  ShowBuilder b = text_show(bytes_of({'A', 'B', 'C', code::RESTART, 0x1A}));
  PlayerRig rig(b);
  u16 furthest = 0;
  for (int f = 0; f < 13; ++f) {
    rig.frame();
    furthest = std::max<u16>(furthest, rig.show().script_pos());
  }
  EXPECT_EQ(furthest, 2);
  // A was taken in frame 12, C in frame 8, both 8 columns apart.
  EXPECT_EQ(rig.pixel(38, 0), glyph_colour(0, 0, 0));
  EXPECT_EQ(rig.pixel(30, 0), glyph_colour(2, 0, 0));
  EXPECT_EQ(rig.pixel(37, 0), glyph_colour(2, 0, 7));
}

// ---------------------------------------------------------------- past the limits, with --force

// Plays the show twice as --force would (errors allowed, exact paths); both traces must agree.
std::string forced_trace(const ShowBuilder& b, u32 frames) {
  EXPECT_TRUE(has_errors(validate_show(b.image()))) << "the show should need --force";
  const auto first = run_headless(b.executable(), "", frames);
  const auto second = run_headless(b.executable(), "", frames);
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(first.lines.back(), "stop frames=" + std::to_string(frames));
  return first.trace;
}

std::vector<u8> adds(int count, int delay_of_last) {
  std::vector<u8> s;
  for (int i = 0; i < count; ++i) {
    for (int v : {code::CYCLE_ADD, 100 + i, 101 + i, i + 1 == count ? delay_of_last : 0}) {
      s.push_back(static_cast<u8>(v));
    }
  }
  return s;
}

// The 21st entry lies behind the 20 words of each array: its delay lands on glyph_height, as in
// the DOS program's table.
TEST(Forced, TwentyFirstCycleWritesWhereTheTableWould) {
  std::vector<u8> script = adds(21, 5);
  for (int v : {int{'A'}, int{'B'}, code::RESTART}) script.push_back(static_cast<u8>(v));
  ShowBuilder b = text_show(script);
  PlayerRig rig(b, false);
  rig.frame();
  EXPECT_EQ(rig.show().last_cycle(), 20);
  EXPECT_EQ(rig.show().glyph_height(), 5);
  EXPECT_EQ(rig.show().cycle_word(field::kStartOffset, 0), 120) << "first_colour[20]";
  rig.frames(200);
  forced_trace(b, 300);
}

TEST(Forced, RemovalWithNoneActiveIsSafeAndDeterministic) {
  ShowBuilder b = text_show(bytes_of({code::CYCLE_RESTORE, 'A', code::CYCLE_DROP, 'B',
                                      code::CYCLE_ADD, 5, 9, 0, 'C', code::RESTART}));
  PlayerRig rig(b, false);
  rig.frame();
  EXPECT_EQ(rig.show().last_cycle(), -2);
  // Its CYCLE_ADD at entry -1 writes last_cycle itself, and later passes spread the damage into
  // the scroller's geometry until a frame asks for more work than any DOS machine could do: the
  // run stops there, the same way every time.
  std::string halted[2];
  std::string traces[2];
  for (int run = 0; run < 2; ++run) {
    const auto played = run_headless(b.executable(), "", 300);
    traces[run] = played.trace;
    halted[run] = played.result.halted;
  }
  EXPECT_EQ(halted[0], halted[1]);
  EXPECT_EQ(traces[0], traces[1]);
}

// Speed -1 is 65,535: the block move takes used_size + 1 bytes, each from the byte before it,
// so the used part fills with the byte in front of the buffer (tile_mode).
// A valid first pass whose cycle is never dropped: each pass adds one, and the 21st runs over
// the cycle table into the scroller's settings; when a frame then asks for more than any DOS
// machine could do, the message says where the show broke: the command, its pass, its frame.
TEST(Forced, AHaltSaysWhichCommandBrokeTheShowOnWhichPassAndFrame) {
  const auto exe = text_show(bytes_of({code::CYCLE_ADD, 80, 112, 1, 'A', code::RESTART}))
                       .executable();
  const auto played = run_headless(exe, "", 100000);
  ASSERT_EQ(played.result.end, RunResult::End::kHalted);
  EXPECT_THAT(played.result.halted,
              testing::MatchesRegex(".*; it began when CYCLE_ADD \\(\\{cycle\\}\\) at script "
                                    "byte 0, on pass 21 of the script at frame [0-9,]+, made a "
                                    "21st active cycle: the cycle table holds 20 and ran over "
                                    "into the scroller's settings"));
}

TEST(Forced, SpeedBelowZeroMovesTheBufferBackwards) {
  ShowBuilder b = text_show(
      bytes_of({code::SLOW_DOWN, code::SLOW_DOWN, code::SLOW_DOWN, 'A', 'B', code::RESTART}));
  b.data8(field::kTileMode, 0x5A);
  PlayerRig rig(b, false);
  rig.frame();
  EXPECT_EQ(rig.show().scroll_speed(), 0xFFFF);
  const int used = (40 + 8) * 2;
  for (int i = 0; i <= used; ++i) {
    ASSERT_EQ(rig.show().data8(static_cast<u16>(field::kScrollBuffer + i)), 0x5A) << i;
  }
  EXPECT_EQ(rig.show().data8(static_cast<u16>(field::kScrollBuffer + used + 1)), 0);
  rig.frames(300);
  forced_trace(b, 300);
}

TEST(Forced, ScriptWithoutAGlyphHaltsTheSession) {
  ShowBuilder b = text_show(bytes_of({code::SPEED_UP, code::SLOW_DOWN, code::RESTART}));
  EXPECT_EQ(run_headless(b.executable(), "", 100).result.end, RunResult::End::kHalted);
}

TEST(Forced, BinaryStopsTheEndlessScriptReadWithStatus3AndNoTrace) {
  namespace fs = std::filesystem;
  ShowBuilder b = text_show(bytes_of({code::CYCLE_ADD, 1, 2, 3, code::CYCLE_DROP, code::RESTART}));
  const fs::path dir = fs::temp_directory_path() / ("script-tests-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path show = dir / "endless.exe";
  const fs::path trace = dir / "endless.trace";
  const fs::path err = dir / "stderr.txt";
  {
    std::ofstream out(show, std::ios::binary);
    const auto bytes = b.executable();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = std::string("'") + SHOWPLAYER_BINARY +
                              "' --headless --force --frames 100 --trace '" + trace.string() +
                              "' '" + show.string() + "' >/dev/null 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 3);
  EXPECT_FALSE(fs::exists(trace)) << "a halted run writes no trace";
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(show.string() + ": script: no glyph code within 65,536 reads"),
            std::string::npos)
      << text.str();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sp::test
