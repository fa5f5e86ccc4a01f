// Palette cycles: when a range rotates and when the rotation reaches the DAC, the four script
// codes and how they meet in one frame, overlapping ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/validate.h"
#include "support/player_rig.h"

namespace sp::test {
namespace {

using Rgb = std::array<u8, 3>;

// Picture colour k: a value per colour that no other colour shares.
Rgb picture_colour(int k) {
  return {static_cast<u8>(k % 64), static_cast<u8>(k / 4 % 64), static_cast<u8>(63 - k % 64)};
}

// At speed 0 every frame reads one glyph code and the control codes in front of it, so the
// codes before the n-th glyph code act in frame n.
ShowBuilder palette_show(std::vector<u8> script) {
  ShowBuilder b;
  std::vector<u8> palette(768);
  for (int k = 0; k < 256; ++k) {
    const Rgb c = picture_colour(k);
    std::copy(c.begin(), c.end(), palette.begin() + 3 * k);
  }
  b.picture_palette(palette).scroll_speed(0).script(script);
  EXPECT_FALSE(has_errors(validate_show(b.image())));
  return b;
}

// Script bytes: the given codes, then `glyphs` glyph codes, then `tail` and RESTART.
std::vector<u8> script_of(std::initializer_list<int> head, int glyphs,
                          std::initializer_list<int> tail = {}) {
  std::vector<u8> s = bytes_of(head);
  s.insert(s.end(), glyphs, 'A');
  for (int b : tail) s.push_back(static_cast<u8>(b));
  s.push_back(code::RESTART);
  return s;
}

class CycleDelay : public testing::TestWithParam<int> {};

// A range rotates in the frame of its CYCLE_ADD, then every delay + 1 frames; each rotation is
// in cycle_palette after its frame and reaches the DAC with the next frame's upload.
TEST_P(CycleDelay, RotatesEveryDelayPlusOneFramesAndReachesTheDacOneFrameLater) {
  const int delay = GetParam();
  const int frames = 3 * (delay + 1) + 2;
  ShowBuilder b = palette_show(
      script_of({code::CYCLE_ADD, 10, 13, delay, 'A'}, frames + 5, {code::CYCLE_DROP}));
  PlayerRig rig(b);
  std::vector<Rgb> before = {rig.cycle_palette(10), rig.cycle_palette(11), rig.cycle_palette(12)};
  int rotations = 0;
  for (int f = 0; f < frames; ++f) {
    rig.frame();
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(rig.dac(10 + k), before[k]) << "frame " << f << ": the DAC lags one rotation";
    }
    const std::vector<Rgb> now = {rig.cycle_palette(10), rig.cycle_palette(11),
                                  rig.cycle_palette(12)};
    const bool rotated = now != before;
    EXPECT_EQ(rotated, f % (delay + 1) == 0) << "frame " << f;
    if (rotated) {
      ++rotations;
      EXPECT_EQ(now, (std::vector<Rgb>{before[1], before[2], before[0]}))
          << "each colour takes the next higher one's value, the first wraps to the top";
    }
    before = now;
  }
  EXPECT_EQ(rotations, (frames - 1) / (delay + 1) + 1);
  EXPECT_EQ(rig.cycle_palette(9), picture_colour(9));
  EXPECT_EQ(rig.cycle_palette(13), picture_colour(13));
}

INSTANTIATE_TEST_SUITE_P(Delays, CycleDelay, testing::Values(0, 2, 255),
                         [](const testing::TestParamInfo<int>& info) {
                           return "delay_" + std::to_string(info.param);
                         });

TEST(CycleCodes, AddAndRestoreInOneFrameNeverRotateAndShowThePicturePalette) {
  // Frame 0 copies colours 50..52 onto 10..12; frame 1 adds a cycle there and restores it.
  ShowBuilder b = palette_show(script_of(
      {code::PALETTE_COPY, 50, 53, 10, 'A', code::CYCLE_ADD, 10, 13, 0, code::CYCLE_RESTORE}, 10));
  PlayerRig rig(b);
  rig.frame();
  ASSERT_EQ(rig.dac(10), picture_colour(50));
  rig.frame();
  for (int k = 10; k < 13; ++k) {
    EXPECT_EQ(rig.presented().dac[k * 3], picture_colour(k)[0])
        << "the restore writes the DAC before the frame's retrace wait";
  }
  rig.frames(3);
  EXPECT_EQ(rig.show().last_cycle(), -1);
  for (int k = 10; k < 13; ++k) {
    EXPECT_EQ(rig.dac(k), picture_colour(k));
    EXPECT_EQ(rig.cycle_palette(k), picture_colour(k));
  }
}

TEST(CycleCodes, DropLeavesTheDacOneRotationBehindAndALaterAddStartsFromCyclePalette) {
  const Rgb c10 = picture_colour(10), c11 = picture_colour(11), c12 = picture_colour(12);
  // Frame 0 adds, frame 2 drops, frame 4 adds the same range again.
  ShowBuilder b = palette_show(script_of({code::CYCLE_ADD, 10, 13, 0, 'A', 'A', code::CYCLE_DROP,
                                          'A', 'A', code::CYCLE_ADD, 10, 13, 0, 'A'},
                                         10, {code::CYCLE_DROP}));
  PlayerRig rig(b);
  rig.frames(4);  // frame 1 sent one rotation; frame 1's cycle_step made the second
  EXPECT_EQ(rig.show().last_cycle(), -1);
  EXPECT_EQ(rig.dac(10), c11);
  EXPECT_EQ(rig.dac(11), c12);
  EXPECT_EQ(rig.dac(12), c10);
  EXPECT_EQ(rig.cycle_palette(10), c12);
  EXPECT_EQ(rig.cycle_palette(11), c10);
  EXPECT_EQ(rig.cycle_palette(12), c11);
  rig.frame();  // the new cycle sends what cycle_palette holds, two rotations on
  EXPECT_EQ(rig.dac(10), c12);
  EXPECT_EQ(rig.dac(11), c10);
  EXPECT_EQ(rig.dac(12), c11);
}

TEST(CycleCodes, PaletteCopyToColour255SetsItAtOnce) {
  ShowBuilder b = palette_show(script_of({code::PALETTE_COPY, 40, 41, 255}, 5));
  PlayerRig rig(b);
  rig.frame();
  const auto& presented = rig.presented().dac;
  EXPECT_EQ((Rgb{presented[765], presented[766], presented[767]}), picture_colour(40));
  EXPECT_EQ(rig.cycle_palette(255), picture_colour(40));
  EXPECT_EQ(rig.dac(254), picture_colour(254));
  EXPECT_EQ(rig.dac(0), picture_colour(0));
}

TEST(CycleCodes, PaletteCopyIntoAnActiveCycleRotatesOnFromTheCopiedValues) {
  const auto c = [](int k) { return picture_colour(k); };
  ShowBuilder b = palette_show(script_of(
      {code::CYCLE_ADD, 10, 14, 0, 'A', code::PALETTE_COPY, 60, 62, 11}, 5, {code::CYCLE_DROP}));
  PlayerRig rig(b);
  rig.frame();  // (c11, c12, c13, c10)
  rig.frame();  // copy: (c11, p60, p61, c10), then the rotation
  EXPECT_EQ(rig.dac(11), c(60)) << "the copy shows at once";
  EXPECT_EQ(rig.cycle_palette(10), c(60));
  EXPECT_EQ(rig.cycle_palette(11), c(61));
  EXPECT_EQ(rig.cycle_palette(12), c(10));
  EXPECT_EQ(rig.cycle_palette(13), c(11));
}

TEST(CycleStep, OverlappingRangesRotateInTableOrder) {
  const auto c = [](int k) { return picture_colour(k); };
  ShowBuilder b =
      palette_show(script_of({code::CYCLE_ADD, 10, 13, 0, code::CYCLE_ADD, 11, 14, 0, 'A'}, 5,
                             {code::CYCLE_DROP, code::CYCLE_DROP}));
  PlayerRig rig(b);
  rig.frame();
  // First 10..12: (c11, c12, c10, c13); then 11..13 on that: (c11, c10, c13, c12).
  EXPECT_EQ(rig.cycle_palette(10), c(11));
  EXPECT_EQ(rig.cycle_palette(11), c(10));
  EXPECT_EQ(rig.cycle_palette(12), c(13));
  EXPECT_EQ(rig.cycle_palette(13), c(12));
  EXPECT_EQ(rig.cycle_palette(14), c(14));
}

TEST(CycleStep, OneColourRangeIsSentEveryFrameAndNeverChanges) {
  ShowBuilder b = palette_show(script_of({code::CYCLE_ADD, 0, 1, 0, 'A'}, 5, {code::CYCLE_DROP}));
  PlayerRig rig(b);
  rig.frame();
  rig.pc().out8(0x3C8, 0);  // spoil colour 0 in the DAC; the next upload puts it back
  for (int i = 0; i < 3; ++i) rig.pc().out8(0x3C9, 63);
  rig.frame();
  EXPECT_EQ(rig.dac(0), picture_colour(0));
  EXPECT_EQ(rig.cycle_palette(0), picture_colour(0));
}

}  // namespace
}  // namespace sp::test
