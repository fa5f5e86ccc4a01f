// Palette fades: one unit of colour per step, one frame per step, over work_palette.
#include "transitions/fades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "display/vga.h"
#include "support/fixtures.h"
#include "support/machine.h"

namespace sp {
namespace {

using test::Machine;

using Dac = std::array<u8, 768>;

// Every component v after k steps of a fade to black.
Dac darkened(const Dac& from, int k) {
  Dac d = from;
  for (u8& v : d) v = static_cast<u8>(std::max(0, v - k));
  return d;
}

// Every component after k steps of the fade-in towards `target`.
Dac brightened(const Dac& target, int k) {
  Dac d = target;
  for (u8& v : d) v = static_cast<u8>(std::min<int>(v, k));
  return d;
}

// A picture palette that uses every value 0..63, colour 0 far from black.
Dac test_palette() {
  Dac p{};
  for (int i = 0; i < 768; ++i) p[i] = static_cast<u8>((i * 7 + 63) % 64);
  p[0] = 63;
  p[1] = 40;
  p[2] = 5;
  return p;
}

struct LengthCase {
  u8 stored;
  int steps;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << "stored " << int(c.stored) << ", " << c.steps << " steps";
}

std::string length_name(const testing::TestParamInfo<LengthCase>& info) {
  return "stored_" + std::to_string(info.param.stored);
}

class LeadInFade : public testing::TestWithParam<LengthCase> {};

TEST_P(LeadInFade, RunsTheStoredStepCountOverTheStartScreen) {
  const auto [stored, steps] = GetParam();
  Machine m(ShowBuilder().fade_steps(stored, 64));
  const Dac start = m.dac();  // the text mode's palette, as DOS left it
  lead_in_fade(m.player);
  const auto& frames = m.recorder.frames;
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(steps));
  for (int k = 0; k < steps; ++k) {
    ASSERT_EQ(frames[k].mode, 0x03);
    ASSERT_EQ(frames[k].dac, darkened(start, k + 1)) << "step " << k + 1;
  }
  EXPECT_EQ(m.player.show.fade_out_steps(), 0);
}

// 64 darkens everything, the last step repeating the one before; 20 leaves the screen dimmed;
// a stored 0 counts down through 256 steps.
INSTANTIATE_TEST_SUITE_P(Lengths, LeadInFade,
                         testing::Values(LengthCase{64, 64}, LengthCase{20, 20}, LengthCase{0, 256},
                                         LengthCase{1, 1}),
                         length_name);

class OpeningFadeIn : public testing::TestWithParam<LengthCase> {};

TEST_P(OpeningFadeIn, BringsThePicturePaletteUpFromBlack) {
  const auto [stored, steps] = GetParam();
  const Dac palette = test_palette();
  std::vector<u8> picture(64000);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<u8>(i * 13);
  Machine m(ShowBuilder().fade_steps(64, stored).picture_palette(palette).picture(picture));
  set_video_mode(m.pc, 0x13);
  opening_fade_in(m.player);
  const auto& frames = m.recorder.frames;
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(steps));
  // No frame shows the black palette: the first wait follows the first step. The picture is in
  // the FrameBuffer from then on.
  EXPECT_EQ(frames[0].vram, picture);
  for (int k = 0; k < steps; ++k) {
    ASSERT_EQ(frames[k].dac, brightened(palette, k + 1)) << "step " << k + 1;
  }
  EXPECT_EQ(m.dac(), brightened(palette, steps));  // a short fade leaves the picture dim
  EXPECT_EQ(m.player.show.fade_in_steps(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OpeningFadeIn,
                         testing::Values(LengthCase{64, 64}, LengthCase{20, 20},
                                         LengthCase{0, 256}),
                         length_name);

TEST(OpeningFadeIn, ColourZeroFadesLikeTheOthers) {
  const Dac palette = test_palette();
  Machine m(ShowBuilder().picture_palette(palette));
  set_video_mode(m.pc, 0x13);
  opening_fade_in(m.player);
  const auto& frames = m.recorder.frames;
  for (int k : {0, 4, 39, 62, 63}) {
    const u8* c0 = &frames[k].dac[0];
    EXPECT_EQ(
        std::vector<u8>(c0, c0 + 3),
        (std::vector<u8>{u8(std::min(63, k + 1)), u8(std::min(40, k + 1)), u8(std::min(5, k + 1))}))
        << "step " << k + 1;
  }
}

class ClosingFadeOut : public testing::TestWithParam<u8> {};

TEST_P(ClosingFadeOut, AlwaysRuns64StepsFromWhatTheDacShows) {
  Machine m(ShowBuilder().fade_steps(GetParam(), 64).picture_palette(test_palette()));
  set_video_mode(m.pc, 0x13);
  set_picture_palette(m.player);
  // What the cycles and palette codes leave: registers changed through the DAC ports, colour 255
  // among them, so the DAC no longer matches any palette of the show.
  const std::array<u8, 9> cycled = {63, 63, 63, 10, 20, 30, 1, 2, 3};
  for (std::size_t i = 0; i < cycled.size(); ++i) {
    m.player.show.set_data8(static_cast<u16>(field::kScript + i), cycled[i]);
  }
  write_dac_range(m.pc, 253, m.player.show.data_address(field::kScript), 9);
  const Dac shown = m.dac();
  closing_fade_out(m.player);
  const auto& frames = m.recorder.frames;
  ASSERT_EQ(frames.size(), 64u);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(frames[k].dac, darkened(shown, k + 1)) << k + 1;
  EXPECT_EQ(frames[63].dac, Dac{});
}

// The stored count plays no part: 64, a short one, and 0 (what any lead-in fade leaves).
INSTANTIATE_TEST_SUITE_P(StoredCounts, ClosingFadeOut, testing::Values(64, 5, 0, 200),
                         [](const testing::TestParamInfo<u8>& info) {
                           return "stored_" + std::to_string(info.param);
                         });

TEST(Fades, WholeShowLeadInOpeningAndClosing) {
  // Lead-in 20 steps (frames 0-19, text mode), fade-in 30 steps (20-49), the main loop from frame
  // 50 until Esc at 60, closing 64 steps (61-124).
  const auto exe = ShowBuilder().effects(2, 2, 2).fade_steps(20, 30).executable();
  const auto run = test::run_headless(exe, "60:esc", 1000);
  const auto frames = test::frame_lines(run);
  ASSERT_EQ(frames.size(), 125u);
  EXPECT_EQ(test::field_of(frames[19], "mode"), "03");
  EXPECT_EQ(test::field_of(frames[20], "mode"), "13");
  EXPECT_EQ(run.lines.back().rfind("end ", 0), 0u);
}

}  // namespace
}  // namespace sp
