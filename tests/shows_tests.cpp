// The shows a showplayer run plays: the one named, opened and validated with the problems
// named, and those dropped on the window after it, played one after another.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>

#include "cli/shows.h"
#include "run/exit_status.h"
#include "run/key_list.h"
#include "run/session.h"
#include "show/builder.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

std::vector<u8> show_saying(const std::string& text) {
  ShowBuilder b;
  b.exit_text(text + "$");
  return b.executable();
}

// Stands for the window: at given frames of given runs a file is dropped on it (the run ends
// when the drops take it, as the window ends it), or Esc is typed.
class FakeWindow : public Host {
 public:
  explicit FakeWindow(ShowDrops& drops) : drops_(drops) {}
  void present(const Frame& frame, KeyPort& keys) override {
    ++presented_in_run;
    if (const auto drop = drops_at.find({runs, frame.number}); drop != drops_at.end()) {
      const std::string said = drops_.offer(drop->second);
      if (said.empty()) throw HostQuit{};
      titles.push_back(said);
    }
    if (runs == 2 && frame.number == esc_at) {
      const auto press = key_press_bytes("esc");
      const auto release = key_release_bytes("esc");
      for (u8 byte : *press) keys.send(byte);
      for (u8 byte : *release) keys.send(byte);
    }
  }
  void begin_run() override {
    ++runs;
    presented_in_run = 0;
  }

  std::map<std::pair<int, u32>, fs::path> drops_at;  // by run (1 for the first) and frame
  u32 esc_at = ~0u;                                  // in the second run
  int runs = 0;
  u32 presented_in_run = 0;
  std::vector<std::string> titles;

 private:
  ShowDrops& drops_;
};

class Shows : public testing::Test {
 protected:
  test::ScratchDir dir_{"shows"};
  std::ostringstream messages_;
};

// The first show ends at the drop with its keys unused; the dropped show plays with no keys and
// the default frame limit, past a refused drop, to its own end, and the result is its own.
TEST_F(Shows, DroppedShowsPlayOneAfterAnotherWithoutTheFirstShowsKeysOrLimit) {
  const fs::path first_path = dir_.write("first.exe", show_saying("one"));
  const fs::path second_path = dir_.write("second.exe", show_saying("two"));
  const fs::path bad_path = dir_.write("bad.exe", std::vector<u8>{'M', 'Z', 0});

  ShowDrops drops(false, "", messages_);
  FakeWindow window(drops);
  const OpenShow first = open_show(first_path, "INTRO", false, messages_);
  EXPECT_EQ(first.program_name, "INTRO");
  SessionOptions options;
  options.frame_limit = 50;
  options.keys = parse_key_list("45:esc");
  options.program_name = first.program_name;
  Session session(first.file, std::move(options));
  session.add_host(&window);
  window.drops_at = {{{1, 20}, second_path}, {{2, 30}, bad_path}, {{2, 60}, bad_path}};
  window.esc_at = 80;
  RunResult result = session.run();
  ASSERT_EQ(result.end, RunResult::End::kHostQuit);
  EXPECT_EQ(result.frames, 21u);

  std::vector<std::string> started;
  const LastRun last = play_dropped_shows(
      first, std::move(result), drops, window,
      [&](const OpenShow& s) { started.push_back(s.label); }, make_native_core);
  EXPECT_EQ(window.runs, 2);
  EXPECT_EQ(started, std::vector<std::string>{second_path.string()});
  EXPECT_EQ(last.show.label, second_path.string());
  EXPECT_EQ(last.show.program_name, "SECOND") << "--name is the first show's";
  ASSERT_EQ(last.result.end, RunResult::End::kProgramExit) << "by the Esc of frame 80";
  EXPECT_EQ(last.result.frames, 81u) << "past the first show's limit of 50";
  EXPECT_EQ(last.result.standard_output.text(), "two");
  ASSERT_EQ(last.result.keys.at_frame.size(), 1u) << "the first show's keys stay with it";
  EXPECT_EQ(last.result.keys.at_frame.begin()->first, 80u);
  ASSERT_EQ(window.titles.size(), 2u) << "the bad file dropped at frames 30 and 60";
  EXPECT_EQ(window.titles[0].rfind(bad_path.string() + ": ", 0), 0u) << window.titles[0];
  EXPECT_NE(messages_.str().find(bad_path.string() + ": "), std::string::npos);
}

TEST_F(Shows, DropsAreIgnoredWithAReasonWhileTheRunWritesAFile) {
  const fs::path show = dir_.write("next.exe", show_saying("two"));
  ShowDrops drops(false, "--trace writes this show's trace", messages_);
  EXPECT_EQ(drops.offer(show), "not played: --trace writes this show's trace");
  EXPECT_FALSE(drops.take());
  EXPECT_EQ(messages_.str(), "showplayer: " + show.string() +
                                 " dropped and not played: --trace writes this show's trace\n");
}

// Each way a show cannot play: its status, and a reason that names the show.
TEST_F(Shows, AShowThatCannotPlayIsRefusedWithItsStatusAndAReasonNamingIt) {
  ShowBuilder too_tall;
  too_tall.glyph_size(8, 51);
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    int status;
    const char* reason;  // after the path
  };
  const std::vector<Case> cases = {
      {"short.exe", {'M', 'Z'}, kExitMalformed, ": cut short: 2 bytes"},
      {"tall.exe", too_tall.executable(), kExitMalformed,
       ": refused: glyph_height is 51; at most 50"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_.write(c.name, c.bytes);
    try {
      open_show(path, "", false, messages_);
      ADD_FAILURE() << c.name << " opened";
    } catch (const ShowRefused& refused) {
      EXPECT_EQ(refused.status, c.status) << c.name;
      EXPECT_EQ(refused.reason.rfind(path.string() + c.reason, 0), 0u) << refused.reason;
    }
  }
  try {
    open_show(dir_ / "missing.exe", "", false, messages_);
    ADD_FAILURE() << "a missing file opened";
  } catch (const ShowRefused& refused) {
    EXPECT_EQ(refused.status, kExitHostFailed);
    EXPECT_EQ(refused.reason,
              "cannot read " + (dir_ / "missing.exe").string() + ": No such file or directory");
  }
  EXPECT_FALSE(open_show(dir_ / "tall.exe", "", true, messages_).valid) << "played with --force";
}

}  // namespace
}  // namespace sp
