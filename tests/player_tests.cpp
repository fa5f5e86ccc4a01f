// The player sequence from entry to exit, seen through headless runs.
#include <gtest/gtest.h>

#include "pc/default_palettes.h"
#include "run/trace.h"
#include "support/fixtures.h"
#include "util/crc32.h"

namespace sp {
namespace {

using test::run_headless;

std::vector<u8> picture_of(u8 colour) {
  return std::vector<u8>(64000, colour);
}

TEST(Player, InstantShowEndsAfterOnePassOnAKeyTypedBeforeTheStart) {
  ShowBuilder b;
  b.picture(picture_of(5));
  const auto run = run_headless(b.executable(), "pre:esc", 100);
  ASSERT_EQ(run.lines.size(), 3u) << run.trace;
  EXPECT_EQ(run.lines[0], "showplayer-trace 1");
  EXPECT_EQ(test::field_of(run.lines[1], "mode"), "13");
  EXPECT_EQ(test::field_of(run.lines[1], "vram"), [] {
    char hex[9];
    const auto p = picture_of(5);
    std::snprintf(hex, sizeof hex, "%08x", crc32(p));
    return std::string(hex);
  }());  // the first frame is presented before the scroller draws
  EXPECT_EQ(run.lines[2].substr(0, 4), "end ");
  EXPECT_EQ(test::field_of(run.lines[2], "cursor"), "23,0");
  EXPECT_EQ(test::field_of(run.lines[2], "keys"), "0");
  EXPECT_EQ(run.result.end, RunResult::End::kProgramExit);
}

TEST(Player, ExtraKeysStayInTheBuffer) {
  const auto run = run_headless(ShowBuilder().executable(), "pre:z,pre:esc,pre:q", 100);
  EXPECT_EQ(test::field_of(run.lines.back(), "keys"), "2");
}

TEST(Player, WithoutAKeyTheShowRunsUntilTheFrameLimit) {
  const auto run = run_headless(ShowBuilder().executable(), "", 50);
  EXPECT_EQ(test::frame_lines(run).size(), 50u);
  EXPECT_EQ(run.lines.back(), "stop frames=50");
  EXPECT_EQ(run.result.end, RunResult::End::kFrameLimit);
}

TEST(Player, TheFrameLimitWinsOverAnEndWithoutAnotherWait) {
  const auto run = run_headless(ShowBuilder().executable(), "pre:esc", 1);
  EXPECT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(run.lines.back(), "stop frames=1");
  EXPECT_TRUE(run.standard_output.empty());
}

TEST(Player, ZeroFramesPresentsNothing) {
  const auto run = run_headless(ShowBuilder().executable(), "pre:esc", 0);
  EXPECT_EQ(run.trace, "showplayer-trace 1\nstop frames=0\n");
}

TEST(Player, AKeyAtAFrameEndsTheLoopInThatPass) {
  const auto run = run_headless(ShowBuilder().executable(), "7:esc", 100);
  EXPECT_EQ(test::frame_lines(run).size(), 8u);  // frames 0-7; the poll after frame 7 sees it
}

struct EndScreenCase {
  const char* name;
  u16 length;
  std::string exit_text;
  std::string row0;   // characters of row 0
  u8 last_attribute;  // of the cell that the length ends in
  std::string output;
};

void PrintTo(const EndScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class EndScreen : public testing::TestWithParam<EndScreenCase> {};

TEST_P(EndScreen, IsCopiedByteForByteAndTheExitTextPrinted) {
  std::vector<u8> cells;
  for (char c : std::string("ABC")) {
    cells.push_back(static_cast<u8>(c));
    cells.push_back(0x4E);
  }
  ShowBuilder b;
  b.end_screen(cells, GetParam().length).exit_text(GetParam().exit_text);
  const auto run = run_headless(b.executable(), "pre:esc", 100);
  std::string row0;
  for (int c = 0; c < 4; ++c) row0 += static_cast<char>(run.text_screen[c * 2]);
  EXPECT_EQ(row0, GetParam().row0);
  EXPECT_EQ(run.text_screen[2 * 2 + 1], GetParam().last_attribute);
  EXPECT_EQ(std::string(run.standard_output.begin(), run.standard_output.end()), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndScreen,
                         testing::Values(EndScreenCase{"Whole", 6, "$", "ABC ", 0x4E, ""},
                                         EndScreenCase{"OddLengthKeepsTheLastAttribute", 5, "$",
                                                       "ABC ", 0x07, ""},
                                         EndScreenCase{"Empty", 0, "hi$", "hi  ", 0x07, "hi"},
                                         EndScreenCase{"ExitTextOverTheEndScreen", 6, "xy\r\n$",
                                                       "xyC ", 0x4E, "xy\r\n"}),
                         [](const auto& info) { return info.param.name; });

TEST(Player, AnUnknownOpeningLeavesTheScreenBlackWithTheBiosPalette) {
  ShowBuilder b;
  b.effects(1, 9, 1).picture(picture_of(5));
  const ShowFile file = parse_show_file(b.executable());
  SessionOptions options;
  options.keys = parse_key_list("pre:esc");
  Session session(file, options);
  std::vector<u8> frame0;
  struct Grab : Host {
    Pc* pc;
    std::vector<u8>* fb;
    std::vector<u8>* dac;
    void present(const Frame& frame, KeyPort&) override {
      if (frame.number != 0) return;
      fb->assign(pc->frame_buffer().begin(), pc->frame_buffer().end());
      dac->assign(pc->dac().begin(), pc->dac().end());
    }
  };
  std::vector<u8> dac;
  Grab grab;
  grab.pc = &session.pc();
  grab.fb = &frame0;
  grab.dac = &dac;
  session.add_host(&grab);
  session.run();
  EXPECT_EQ(frame0, std::vector<u8>(64000, 0));
  EXPECT_TRUE(std::equal(dac.begin(), dac.end(), default_palette_256().begin()));
}

TEST(Player, UnknownLeadInAndClosingCodesDoNothing) {
  const auto plain = run_headless(ShowBuilder().executable(), "pre:esc", 100);
  ShowBuilder b;
  b.effects(0, 1, 200);
  const auto odd = run_headless(b.executable(), "pre:esc", 100);
  EXPECT_EQ(plain.trace, odd.trace);
}

}  // namespace
}  // namespace sp
