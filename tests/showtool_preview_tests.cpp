// The live preview with a window and a project of its own making: which frames it shows after a
// change, a failed build, a seek, a pause and a finished show, and the keys it replays; and the
// folder watch on a real folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "run/key_list.h"
#include "run/trace.h"
#include "show/builder.h"
#include "support/fixtures.h"
#include "support/scratch_dir.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/folder_watch.h"
#include "tools/showtool/preview.h"
#include "util/text.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

// A window that shows nothing: it keeps what it was asked to show, gives the preview its keys
// at the frames a test names, and is closed once the test has seen enough.
class FakeWindow : public Window {
 public:
  void set_show(fs::path) override {}
  void set_drop_handler(DropHandler) override {}
  void set_host_keys(HostKeys hook) override { keys_ = std::move(hook); }
  void set_title(const std::string& title) override { titles.push_back(title); }
  void set_notice(const std::string& text) override {
    if (notices.empty() || notices.back() != text) notices.push_back(text);
  }
  void show_screen(const VideoState& video, u32 number) override {
    screens.push_back(line(number, video));
  }
  void present(const Frame& frame, KeyPort& port) override {
    shown.push_back(frame.number);
    lines.push_back(line(frame.number, frame.video));
    if (on_present) on_present(frame.number, port);
    if (shown.size() >= max_shown) throw HostQuit{};
  }
  void idle(int) override {
    ++idles;
    if (on_idle) on_idle(idles);
    if (idles >= max_idles) throw HostQuit{};
  }

  // A press of the key the emulated keyboard names `key`, as the window hands it to the hook.
  void press(std::string_view key, bool repeat = false) { taken.push_back(keys_(key, repeat)); }
  static std::string line(u32 number, const VideoState& video) {
    const std::string text(trace_frame_line(number, video).view());
    return text.substr(0, text.size() - 1);  // without its LF
  }

  std::function<void(u32 frame, KeyPort& port)> on_present;
  std::function<void(int idle)> on_idle;
  std::size_t max_shown = 400;
  int max_idles = 200;
  std::vector<u32> shown;
  std::vector<std::string> lines;    // the trace line of each frame shown
  std::vector<std::string> screens;  // of each finished run's screen shown
  std::vector<std::string> titles;
  std::vector<std::string> notices;  // each notice set, once while it stays the same
  std::vector<bool> taken;           // whether the preview took each key pressed
  int idles = 0;

 private:
  HostKeys keys_;
};

// A show whose scroller draws a new glyph every four frames, 26 of them before the script
// repeats, and that slides down when it closes; two builds of it differ in the picture and the end
// screen.
ShowBuilder scrolling_show() {
  ShowBuilder show;
  show.effects(1, 1, 4).slide_steps(1, 2);
  std::vector<u8> font(64000);
  for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<u8>((i * 7 + i / 320) % 251);
  show.font_sheet(font);
  for (u8 code = 'A'; code <= 'Z'; ++code) show.glyph_offset(code, u16((code - 'A') * 8));
  show.script(std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ\xE7"));
  return show;
}
std::vector<u8> show_a() {
  return scrolling_show().executable();
}
std::vector<u8> show_b() {
  std::vector<u8> picture(64000, 7);
  std::vector<u8> screen(4000, 0x1E);
  return scrolling_show().picture(picture).end_screen(screen, 4000).executable();
}

class PreviewTest : public testing::Test {
 protected:
  // Builds what `next_` holds; a change is pending while `changed_` says so.
  Preview make_preview() {
    return Preview(
        window_, [this] { return next_; }, [this] { return std::exchange(changed_, false); },
        messages_, PreviewOptions{"demo", make_native_core, 0});
  }
  // A good build, with the warning that the project has from the start.
  void change_to(std::vector<u8> executable) {
    next_ = PreviewBuild{std::move(executable), "", {{false, "a warning"}}, {}};
    changed_ = true;
  }
  void break_build(const std::string& error) {
    next_ = PreviewBuild{{}, "build failed: " + error, {{true, error}}, {}};
    changed_ = true;
  }
  // The trace line of `frame` of the show, as a headless run gives it.
  static std::string line_of(const std::vector<u8>& show, u32 frame, const std::string& keys = "") {
    return test::run_headless(show, keys, frame + 1, "DEMO").lines.at(frame + 1);
  }
  static std::string built_line(const std::vector<u8>& show, u32 from) {
    return "showtool preview: built " + with_commas(show.size()) + " bytes; playing from frame " +
           std::to_string(from) + "\n";
  }
  // The frames shown from index `from` on.
  std::vector<u32> shown_from(std::size_t from, std::size_t count) const {
    return {window_.shown.begin() + from, window_.shown.begin() + from + count};
  }
  std::size_t index_of_frame(u32 frame, std::size_t after = 0) const {
    for (std::size_t i = after; i < window_.shown.size(); ++i) {
      if (window_.shown[i] == frame) return i;
    }
    return window_.shown.size();
  }

  FakeWindow window_;
  PreviewBuild next_{show_a(), "", {{false, "a warning"}}, {}};
  bool changed_ = false;
  std::ostringstream messages_;
};

TEST_F(PreviewTest, AChangedProjectPlaysOnFromTheSameFrameInItsNewBuild) {
  window_.on_present = [this](u32 frame, KeyPort&) {
    if (frame == 150 && window_.shown.size() == 151) change_to(show_b());
  };
  window_.max_shown = 200;
  Preview preview = make_preview();
  preview.run();
  ASSERT_EQ(window_.shown.size(), 200u);
  for (u32 i = 0; i <= 150; ++i) ASSERT_EQ(window_.shown[i], i);
  // The next frame shown is frame 150 again, of the new build: the same frame a run of it from
  // the start shows.
  EXPECT_EQ(window_.shown[151], 150u);
  EXPECT_EQ(window_.lines[151], line_of(show_b(), 150));
  EXPECT_NE(window_.lines[150], window_.lines[151]) << "the builds show different pictures";
  EXPECT_EQ(window_.lines[199], line_of(show_b(), 198));
  EXPECT_EQ(preview.builds_played(), 2u);
  EXPECT_EQ(messages_.str(), "a warning\n" + built_line(show_a(), 0) + built_line(show_b(), 150));
}

TEST_F(PreviewTest, ABuildThatFailsLeavesTheLastGoodOnePlayingAndSaysWhyOnce) {
  window_.on_present = [this](u32 frame, KeyPort&) {
    if (frame == 40) break_build("demo/script.txt:3:5: no glyph");
    if (frame == 60) changed_ = true;      // saved again, as broken as before
    if (frame == 80) change_to(show_a());  // mended: the show that plays already
  };
  window_.max_shown = 120;
  Preview preview = make_preview();
  preview.run();
  for (u32 i = 0; i < 120; ++i) ASSERT_EQ(window_.shown[i], i) << "the show never restarted";
  EXPECT_EQ(window_.lines[100], line_of(show_a(), 100));
  EXPECT_EQ(messages_.str(),
            "a warning\n" + built_line(show_a(), 0) +
                "demo/script.txt:3:5: no glyph\nshowtool preview: the last good build plays on\n"
                "showtool preview: builds again, the same show as playing\n");
  const auto titled = [&](const std::string& text) {
    return std::find(window_.titles.begin(), window_.titles.end(), text) != window_.titles.end();
  };
  EXPECT_TRUE(
      titled("showtool preview: demo - frame 40 - build failed: demo/script.txt:3:5: "
             "no glyph"));
  EXPECT_EQ(window_.titles.back().find("failed"), std::string::npos) << window_.titles.back();
  EXPECT_EQ(window_.notices,
            (std::vector<std::string>{"", "build failed: demo/script.txt:3:5: no glyph", ""}))
      << "the window's notice says the failure while it lasts";
  EXPECT_EQ(preview.builds_played(), 1u);
}

// Each build says only what is new: the errors the build before did not have, and the warnings
// not said since the last good build had them; a good build says how many warnings are gone.
TEST_F(PreviewTest, EachBuildSaysOnlyTheMessagesThatAreNew) {
  using Message = PreviewBuild::Message;
  const Message w1{false, "demo/script.txt:1:1: warning: one"};
  const Message w2{false, "demo/script.txt:2:1: warning: two"};
  const Message w3{false, "demo/show.toml:4:1: warning: three"};
  const Message e1{true, "demo/show.toml:9:1: error"};
  const Message e2{true, "demo/script.txt:5:3: another error"};
  struct Step {
    u32 frame;
    PreviewBuild build;
    std::string says;
  };
  const std::vector<Step> steps = {
      {20, {show_b(), "", {w1, w2}, {}}, built_line(show_b(), 20)},
      {40,
       {{}, "build failed: " + e1.line, {w1, e1}, {}},
       e1.line + "\nshowtool preview: the last good build plays on\n"},
      {50, {{}, "build failed: " + e1.line, {w1, e1}, {}}, ""},  // saved again as it was
      {60,
       {{}, "build failed: " + e1.line, {w3, e1, e2}, {}},
       w3.line + "\n" + e2.line + "\nshowtool preview: the last good build plays on\n"},
      {70, {{}, "build failed: " + e2.line, {w1, e2}, {}}, ""},  // one error mended
      {80,
       {{}, "build failed: " + e1.line, {w1, e1}, {}},  // ... and back: said again
       e1.line + "\nshowtool preview: the last good build plays on\n"},
      {100,
       {show_a(), "", {w1, w3}, {}},
       "showtool preview: 1 earlier warning is gone (2 remain)\n" + built_line(show_a(), 100)},
      {120,
       {show_a(), "", {w2}, {}},
       w2.line + "\nshowtool preview: 2 earlier warnings are gone (1 remains)\n"},
      {140,
       {show_b(), "", {}, {}},
       "showtool preview: 1 earlier warning is gone (none remain)\n" + built_line(show_b(), 140)},
  };
  next_ = PreviewBuild{show_a(), "", {w1, w2, w1}, {}};
  std::vector<std::string> said;  // before each step, and at the end
  window_.on_present = [&](u32 frame, KeyPort&) {
    if (said.size() < steps.size() && frame == steps[said.size()].frame) {
      next_ = steps[said.size()].build;
      said.push_back(messages_.str());
      changed_ = true;
    }
  };
  window_.max_shown = 200;
  Preview preview = make_preview();
  preview.run();
  said.push_back(messages_.str());
  ASSERT_EQ(said.size(), steps.size() + 1);
  EXPECT_EQ(said[0], w1.line + "\n" + w2.line + "\n" + w1.line + "\n" + built_line(show_a(), 0))
      << "the first build says everything";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(said[i + 1].substr(said[i].size()), steps[i].says)
        << "the build at frame " << steps[i].frame;
  }
  EXPECT_EQ(window_.notices,
            (std::vector<std::string>{"", "build failed: " + e1.line, "build failed: " + e2.line,
                                      "build failed: " + e1.line, ""}));
}

TEST_F(PreviewTest, NothingPlaysTillTheFirstGoodBuild) {
  next_ = PreviewBuild{{}, "build failed: demo/show.toml:1:1: broken", {{true, "broken"}}, {}};
  window_.on_idle = [this](int idle) {
    if (idle == 5) change_to(show_b());
  };
  window_.max_shown = 10;
  Preview preview = make_preview();
  preview.run();
  EXPECT_EQ(window_.idles, 5);
  EXPECT_EQ(window_.titles.front(),
            "showtool preview: demo - build failed: demo/show.toml:1:1: broken");
  EXPECT_EQ(shown_from(0, 3), (std::vector<u32>{0, 1, 2}));
  EXPECT_EQ(window_.lines[9], line_of(show_b(), 9));
  EXPECT_NE(
      messages_.str().find("broken\nshowtool preview: nothing plays until the project builds"),
      std::string::npos)
      << messages_.str();
  EXPECT_EQ(window_.notices,
            (std::vector<std::string>{"build failed: demo/show.toml:1:1: broken", ""}));
}

// `[` plays the show again from its start to 70 frames back, unseen; `]` goes on unseen in the
// same run; Home starts again. Each shows the frame a run from the start shows there.
TEST_F(PreviewTest, SeeksShowTheFramesARunFromTheStartShows) {
  window_.on_present = [this](u32 frame, KeyPort&) {
    const std::size_t n = window_.shown.size();
    if (frame == 100 && n == 101) window_.press("lbracket");
    if (frame == 40 && n == 112) window_.press("rbracket");   // 30 ... 40 shown since
    if (frame == 130 && n == 133) window_.press("lbracket");  // 110 ... 130: to 60
    if (frame == 65 && n == 139) window_.press("home");
  };
  window_.max_shown = 150;
  Preview preview = make_preview();
  preview.run();
  EXPECT_EQ(shown_from(99, 4), (std::vector<u32>{99, 100, 30, 31}));
  EXPECT_EQ(shown_from(111, 3), (std::vector<u32>{40, 110, 111}));
  EXPECT_EQ(shown_from(132, 3), (std::vector<u32>{130, 60, 61}));
  EXPECT_EQ(shown_from(138, 3), (std::vector<u32>{65, 0, 1}));
  for (std::size_t i : {101u, 112u, 133u, 139u, 149u}) {
    EXPECT_EQ(window_.lines[i], line_of(show_a(), window_.shown[i])) << "shown " << i;
  }
}

TEST_F(PreviewTest, PauseHoldsTheFrameAndFullStopStepsOneAtATime) {
  window_.on_present = [this](u32 frame, KeyPort&) {
    if (frame == 10) window_.press("pause");
  };
  window_.on_idle = [this](int idle) {
    if (idle == 3 || idle == 4) window_.press("period");
    if (idle == 8) window_.press("pause");
  };
  window_.max_shown = 20;
  Preview preview = make_preview();
  preview.run();
  for (u32 i = 0; i < 20; ++i) ASSERT_EQ(window_.shown[i], i) << "every frame once, in order";
  EXPECT_EQ(window_.idles, 8) << "3 idles at 10, 1 at 11, 4 at 12";
  EXPECT_NE(std::find(window_.titles.begin(), window_.titles.end(),
                      "showtool preview: demo - frame 12 - paused"),
            window_.titles.end());
  EXPECT_FALSE(preview.paused());
}

// The window's hook gives the preview its own keys and leaves it every other; of a held key's
// repeats only the steps' count (`.`, `[` and `]`).
TEST_F(PreviewTest, TheHookTakesThePreviewsKeysAndOnlyStepsRepeat) {
  window_.on_present = [this](u32 frame, KeyPort&) {
    if (frame != 5) return;
    window_.press("a");
    window_.press("kp-plus");
    window_.press("pause");
  };
  window_.on_idle = [this](int idle) {
    if (idle == 1) window_.press("pause", true);   // held: stays paused
    if (idle == 2) window_.press("period", true);  // held: steps
    if (idle == 3) window_.press("pause");
  };
  window_.max_shown = 10;
  Preview preview = make_preview();
  preview.run();
  EXPECT_EQ(window_.taken, (std::vector<bool>{false, false, true, true, true, true}));
  for (u32 i = 0; i < 10; ++i) ASSERT_EQ(window_.shown[i], i);
  EXPECT_EQ(window_.idles, 3) << "2 idles at 5, then one at 6";
}

// Esc given to the show at frame 90 ends it; its last screen stays. A step back replays the
// show with that Esc, so it ends again; Home replays it without, so it plays on; a change of
// the project while the last screen stays shows the new build's.
TEST_F(PreviewTest, TheShowsKeysAreReplayedUpToTheFrameAndTheEndScreenStays) {
  const auto esc_press = *key_press_bytes("esc");
  const auto esc_release = *key_release_bytes("esc");
  window_.on_present = [&](u32 frame, KeyPort& port) {
    if (frame == 90 && window_.screens.empty()) {
      for (u8 byte : esc_press) port.send(byte);
      for (u8 byte : esc_release) port.send(byte);
    }
  };
  const auto headless = test::run_headless(show_a(), "90:esc", 42000, "DEMO");
  ASSERT_EQ(headless.result.end, RunResult::End::kProgramExit);
  const u32 end = headless.result.frames;
  ASSERT_GT(end, 90u + 70u) << "the fade-out outlasts a step back";
  window_.on_idle = [&](int idle) {
    if (idle == 2) window_.press("lbracket");
    if (idle == 4) change_to(show_b());
    if (idle == 6) window_.press("home");
  };
  window_.max_shown = 700;
  Preview preview = make_preview();
  preview.run();
  ASSERT_EQ(window_.screens.size(), 3u) << "ended, ended again after [, and in the new build";
  const std::size_t replayed = index_of_frame(end - 70, end);
  EXPECT_EQ(replayed, end) << "the step back showed frames from end - 70";
  EXPECT_EQ(window_.shown[replayed + 69], end - 1);
  EXPECT_EQ(window_.lines[replayed + 5], line_of(show_a(), end - 65, "90:esc"));
  EXPECT_NE(window_.screens[1], window_.screens[2]) << "the new build's end screen";
  EXPECT_NE(std::find(window_.titles.begin(), window_.titles.end(),
                      "showtool preview: demo - frame " + std::to_string(end) +
                          " - the show has ended (Home plays it again)"),
            window_.titles.end());
  // Home: from frame 0 with no keys; the show plays on past its old end.
  const std::size_t restarted = index_of_frame(0, replayed);
  ASSERT_LT(restarted + end + 10, window_.shown.size());
  EXPECT_EQ(window_.shown[restarted + end + 10], end + 10);
  EXPECT_EQ(window_.lines[restarted + end], line_of(show_b(), end));
  EXPECT_NE(window_.titles.back().find("frame"), std::string::npos);
}

// The preview builds as build does, and plays only what build would write.
TEST(PreviewBuild, PlaysWhatBuildWouldWriteAndSaysWhyItPlaysNothing) {
  test::ScratchDir scratch("preview_build");
  const fs::path dir = scratch / "project";
  const fs::path show = scratch.write("show.exe", show_a());
  std::ostringstream out, err;
  ASSERT_EQ(extract_command(show.string(), dir, false, out, err), 0) << err.str();
  PreviewBuild built = preview_build(dir, nullptr, {});
  EXPECT_TRUE(built.executable == show_a());
  EXPECT_EQ(built.error, "");
  ASSERT_FALSE(built.inputs.empty());
  EXPECT_EQ(built.inputs.front(), dir / "show.toml") << "the files to watch";
  // 'A' takes the cell at [0, 0], which show.toml does not list: a warning, and the show plays.
  ASSERT_FALSE(built.messages.empty());
  EXPECT_FALSE(built.messages.front().error);
  EXPECT_EQ(
      built.messages.front().line.rfind((dir / "script.txt").string() + ":1:1: warning: 'A'", 0),
      0u)
      << built.messages.front().line;
  BuildCommandOptions strict;
  strict.strict = true;
  built = preview_build(dir, nullptr, strict);
  EXPECT_TRUE(built.executable.empty());
  EXPECT_EQ(built.error.rfind("build failed (--strict): " + (dir / "script.txt").string() + ":", 0),
            0u)
      << built.error;

  std::ofstream(dir / "show.toml", std::ios::app) << "[effects\n";
  built = preview_build(dir, nullptr, {});
  EXPECT_TRUE(built.executable.empty());
  EXPECT_EQ(built.error.rfind("build failed: " + (dir / "show.toml").string() + ":", 0), 0u)
      << built.error;
  EXPECT_EQ(built.messages, (std::vector<PreviewBuild::Message>{
                                {true, built.error.substr(std::string("build failed: ").size())}}));

  bool opened = false;
  const OpenWindow open = [&](const fs::path&) -> std::unique_ptr<Window> {
    opened = true;
    return std::make_unique<FakeWindow>();
  };
  EXPECT_EQ(preview_command(scratch / "missing", {}, open, err), 1);
  EXPECT_NE(err.str().find((scratch / "missing").string() + " is not a folder"), std::string::npos)
      << err.str();
  EXPECT_FALSE(opened) << "no window for a folder that is not there";
}

TEST(FolderWatch, AnEditorsSaveIsOneChangeOnceTheFolderHasSettled) {
  test::ScratchDir scratch("folder_watch");
  const fs::path dir = scratch.path();
  scratch.write("script.txt", std::vector<u8>{'a'});
  FolderWatch watch(dir);
  EXPECT_FALSE(watch.changed());
  const auto wait_for_change = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (watch.changed()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  const auto quiet_for = [&](std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      if (watch.changed()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"written in place", [&] { scratch.write("script.txt", std::vector<u8>{'b'}); }},
      {"a new file renamed over the old one, with a backup",
       [&] {
         fs::copy_file(dir / "script.txt", dir / "script.txt~");
         scratch.write(".script.txt.swp", std::vector<u8>{'c'});
         fs::rename(dir / ".script.txt.swp", dir / "script.txt");
       }},
      {"removed", [&] { fs::remove(dir / "script.txt~"); }},
      {"made", [&] { scratch.write("picture.png", std::vector<u8>{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit();
    EXPECT_TRUE(wait_for_change());
    EXPECT_TRUE(quiet_for(3 * FolderWatch::kSettle)) << "one change for the whole save";
  }
  // The files of a folder inside are watched once it is added.
  fs::create_directories(dir / "art");
  ASSERT_TRUE(wait_for_change());
  scratch.write("art/picture.png", std::vector<u8>{'d'});
  EXPECT_TRUE(quiet_for(3 * FolderWatch::kSettle));
  ASSERT_TRUE(watch.add(dir / "art"));
  ASSERT_TRUE(watch.add(dir / "art")) << "a folder added again";
  scratch.write("art/picture.png", std::vector<u8>{'e'});
  EXPECT_TRUE(wait_for_change());
  EXPECT_FALSE(watch.add(dir / "missing"));
}

TEST(FolderWatch, AFolderThatIsNotThereIsAnErrorThatNamesIt) {
  try {
    FolderWatch watch("/nonexistent/project");
    FAIL() << "watched";
  } catch (const FolderWatchError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/project"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sp::showtool
