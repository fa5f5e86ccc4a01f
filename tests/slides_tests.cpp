// Split-screen slides: display start 7FFFh and one line compare value per frame. Each
// set_split_line presents its frame before it programs the register, so frame n shows the value
// of the call before it.
#include "transitions/slides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/vga.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/machine.h"

namespace sp {
namespace {

using test::Machine;

constexpr u16 kNoSplit = 0x3FF;  // the mode set's value

std::vector<u16> presented_splits(const Machine& m) {
  std::vector<u16> splits;
  for (const auto& f : m.recorder.frames) splits.push_back(f.line_compare);
  return splits;
}

std::vector<u8> test_picture() {
  std::vector<u8> p(64000);
  for (int i = 0; i < 64000; ++i) p[i] = static_cast<u8>(1 + i % 199);
  return p;
}

struct OpeningCase {
  u16 step;
  std::vector<u16> values;  // handed to set_split_line, in order
};

void PrintTo(const OpeningCase& c, std::ostream* os) {
  *os << "step " << c.step;
}

class SlideUp : public testing::TestWithParam<OpeningCase> {};

TEST_P(SlideUp, RaisesThePictureByTheStepPerFrame) {
  const auto& c = GetParam();
  const auto picture = test_picture();
  Machine m(ShowBuilder().slide_steps(c.step, 1).picture(picture));
  set_video_mode(m.pc, 0x13);
  opening_slide_up(m.player);
  // A retrace wait, then the one in copy_picture_after_retrace (display start already 7FFFh),
  // then one frame per set_split_line, each showing the value before.
  std::vector<u16> expected = {kNoSplit, kNoSplit};
  u16 previous = kNoSplit;
  for (u16 v : c.values) {
    expected.push_back(previous);
    previous = static_cast<u16>(v & 0x1FF);
  }
  EXPECT_EQ(presented_splits(m), expected);
  const auto& frames = m.recorder.frames;
  EXPECT_EQ(frames[0].display_start, 0);
  EXPECT_EQ(frames[1].display_start, kBlankDisplayStart);
  EXPECT_EQ(frames[1].vram, std::vector<u8>(64000, 0));  // the picture is copied after this wait
  EXPECT_EQ(frames[2].vram, picture);
  EXPECT_EQ(m.pc.line_compare(), previous);
  EXPECT_EQ(m.pc.display_start(), kBlankDisplayStart);
  EXPECT_EQ(m.player.show.split_line(), c.values.back());
}

std::vector<u16> down_from_400(u16 step, int last) {
  std::vector<u16> values;
  for (int v = 400; v >= last; v -= step) values.push_back(static_cast<u16>(v));
  return values;
}

std::vector<u16> with_zero(std::vector<u16> values) {
  values.push_back(0);
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SlideUp,
    testing::Values(OpeningCase{1, down_from_400(1, 0)}, OpeningCase{8, down_from_400(8, 0)},
                    OpeningCase{400, {400, 0}},
                    // Under --force: a step that does not divide 400 ends where the next value
                    // would reach 0 or below, with the whole picture on the screen (split 0).
                    OpeningCase{7, with_zero(down_from_400(7, 1))}, OpeningCase{500, {400, 0}}),
    [](const testing::TestParamInfo<OpeningCase>& info) {
      return "step" + std::to_string(info.param.step);
    });

struct ClosingCase {
  u16 step;
  std::vector<u16> values;
};

void PrintTo(const ClosingCase& c, std::ostream* os) {
  *os << "step " << c.step;
}

class SlideDown : public testing::TestWithParam<ClosingCase> {};

TEST_P(SlideDown, SinksTheScreenByTheStepPerFrame) {
  const auto& c = GetParam();
  Machine m(ShowBuilder().slide_steps(1, c.step).picture(test_picture()));
  set_video_mode(m.pc, 0x13);
  copy_picture(m.player);
  const auto vram = m.frame_buffer();
  closing_slide_down(m.player);
  std::vector<u16> expected = {kNoSplit};
  u16 previous = kNoSplit;
  for (u16 v : c.values) {
    expected.push_back(previous);
    previous = static_cast<u16>(v & 0x1FF);
  }
  EXPECT_EQ(presented_splits(m), expected);
  EXPECT_EQ(m.recorder.frames[0].display_start, 0);
  for (std::size_t k = 1; k < m.recorder.frames.size(); ++k) {
    ASSERT_EQ(m.recorder.frames[k].display_start, kBlankDisplayStart);
    ASSERT_EQ(m.recorder.frames[k].vram, vram);  // no pixel moves
  }
  EXPECT_EQ(m.pc.line_compare(), previous);
  EXPECT_EQ(m.player.show.split_line(), c.values.back());
}

std::vector<u16> up_from_step(u16 step) {
  std::vector<u16> values;
  for (u32 v = step; values.empty() || values.back() <= 401; v += step) {
    values.push_back(static_cast<u16>(v));
  }
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SlideDown,
    testing::Values(
        ClosingCase{
            1, up_from_step(1)},  // 1 to 402: 402 values
                                  // 520 keeps 9 bits: the last value puts the split at scan line 8
        ClosingCase{130, {130, 260, 390, 520}}, ClosingCase{402, {402}},
        ClosingCase{32767, {32767}},
        // Under --force: compared unsigned, a step from 32,768 up ends after one
        // value where the signed test would go on for ever.
        ClosingCase{32768, {32768}}, ClosingCase{65535, {65535}}),
    [](const testing::TestParamInfo<ClosingCase>& info) {
      return "step" + std::to_string(info.param.step);
    });

TEST(SlideDown, StartsFromSplitLineZeroWhateverOpeningRan) {
  Machine m(ShowBuilder().slide_steps(100, 200));
  set_video_mode(m.pc, 0x13);
  opening_slide_up(m.player);
  m.recorder.frames.clear();
  closing_slide_down(m.player);
  // The opening left 0 in the register: the closing's frames show 0, 0, 200, 400.
  EXPECT_EQ(presented_splits(m), (std::vector<u16>{0, 0, 200, 400}));
  EXPECT_EQ(m.pc.line_compare(), 600 & 0x1FF);
}

TEST(Slides, ZeroStepsHaltWithAMessageInsteadOfHanging) {
  for (const auto& [up, down] : {std::pair<u16, u16>{0, 1}, std::pair<u16, u16>{1, 0}}) {
    Machine m(ShowBuilder().slide_steps(up, down));
    set_video_mode(m.pc, 0x13);
    if (up == 0) {
      EXPECT_THROW(opening_slide_up(m.player), ShowHalted);
    } else {
      EXPECT_THROW(closing_slide_down(m.player), ShowHalted);
    }
  }
}

TEST(SlideValidation, RefusesStepsThatMakeNoDefinedSlide) {
  struct Case {
    u16 up, down;
    std::vector<std::string> texts;
  };
  const std::string up_limit =
      "; at least 1 and a divisor of 400 (the slide must meet split line 0)";
  const std::string down_limit = "; from 1 to 32,767";
  const std::vector<Case> cases = {
      {1, 1, {}},
      {400, 32767, {}},
      {0, 0, {"opening_slide_step is 0" + up_limit, "closing_slide_step is 0" + down_limit}},
      {7,
       32768,
       {"opening_slide_step is 7" + up_limit, "closing_slide_step is 32,768" + down_limit}},
      {800, 1, {"opening_slide_step is 800" + up_limit}},
  };
  for (const auto& c : cases) {
    ShowBuilder b;
    b.slide_steps(c.up, c.down);
    std::vector<std::string> texts;
    for (const auto& f : validate_show(b.image())) texts.push_back(f.text());
    EXPECT_EQ(texts, c.texts) << c.up << " " << c.down;
  }
}

TEST(SetSplitLine, WaitsThenKeepsNineBitsAndTheOtherRegisterBits) {
  Pc pc;
  pc.bios_set_video_mode(0x13);
  const auto crtc = [&pc](u8 index) {
    pc.out8(0x3D4, index);
    return pc.in8(0x3D5);
  };
  const u8 overflow = crtc(0x07);
  const u8 max_scan_line = crtc(0x09);
  set_split_line(pc, 0xFFFF);
  EXPECT_EQ(pc.frames_presented(), 1u);
  EXPECT_EQ(pc.line_compare(), 0x1FF);
  EXPECT_EQ(crtc(0x07), overflow | 0x10);
  EXPECT_EQ(crtc(0x09), max_scan_line & ~0x40);
  set_split_line(pc, 0x0100 + 0x0200 + 0x34);
  EXPECT_EQ(pc.line_compare(), 0x134);
  set_split_line(pc, 0x00AB);
  EXPECT_EQ(pc.line_compare(), 0x0AB);
  EXPECT_EQ(crtc(0x07), overflow & ~0x10);
}

TEST(Slides, WholeShowUpAndDown) {
  // Up with step 100: frames 0-6 (two waits, five values); main loop from 7, Esc at 20; down
  // with step 200: frames 21-24 (a wait, then 200, 400 and 600, each frame showing the one
  // before).
  const auto exe = ShowBuilder().effects(1, 4, 4).slide_steps(100, 200).executable();
  const auto run = test::run_headless(exe, "20:esc", 1000);
  const auto frames = test::frame_lines(run);
  ASSERT_EQ(frames.size(), 25u);
  std::vector<std::string> splits;
  for (const auto& f : frames) splits.push_back(test::field_of(f, "split"));
  EXPECT_EQ(splits[2], "3ff");
  EXPECT_EQ(splits[3], "190");  // 400
  EXPECT_EQ(splits[6], "064");  // 100
  EXPECT_EQ(splits[7], "000");
  EXPECT_EQ(splits[22], "000");
  EXPECT_EQ(splits[24], "190");  // 400; the last value, 600, is never presented
  EXPECT_EQ(test::field_of(frames[24], "start"), "7fff");
}

}  // namespace
}  // namespace sp
