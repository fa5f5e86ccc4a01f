// The window host under a virtual X display (Xvfb, started here): it plays a show, shows the
// composed screen sharply scaled, maps SDL's keys to the emulated keyboard and keeps its own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/sanitizers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

#include "host/record/recorder.h"
#include "host/window/layout.h"
#include "host/window/notice_band.h"
#include "host/window/sdl_keys.h"
#include "host/window/window_host.h"
#include "run/key_list.h"
#include "screen/cp437_font.h"
#include "show/builder.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/scratch_dir.h"
#include "support/x_window.h"
#include "tools/showtool/preview.h"

#if defined(SHOWPLAYER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace sp {
namespace {

namespace fs = std::filesystem;

// SDL keeps a little per-thread data of its own (its error text) to the end of the process,
// through libraries it has unloaded by then, so the leak checker cannot tell it from ours: it
// looks away while a window test runs. The address checks stay on.
struct LeakCheckPause {
#if defined(SHOWPLAYER_ASAN)
  LeakCheckPause() {
    __lsan_disable();
  }
  ~LeakCheckPause() {
    __lsan_enable();
  }
#endif
};

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// An X server of its own for the test process: started with -displayfd, so that parallel tests
// each get a free display number.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      ::unsetenv("LD_PRELOAD");  // the display server is not under test
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1536x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return !display_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A show with a lead-in fade of the text screen (frames 0 to 63 in text mode), then the picture
// at once and the scroller until a key ends it.
std::vector<u8> test_show() {
  ShowBuilder show;
  show.effects(2, 0, 0);
  std::vector<u8> palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<u8>(i % 64);
    palette[i * 3 + 1] = static_cast<u8>((i * 5) % 64);
    palette[i * 3 + 2] = static_cast<u8>((i * 11) % 64);
  }
  show.picture_palette(palette);
  std::vector<u8> picture(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) picture[y * 320 + x] = static_cast<u8>((x / 8) ^ (y * 3));
  }
  show.picture(picture);
  show.exit_text("bye\r\n");
  return show.executable();
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (on_path("Xvfb")) xvfb_ = std::make_unique<Xvfb>();
  }
  static void TearDownTestSuite() { xvfb_.reset(); }
  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb); window not tested";
    ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
    file_ = parse_show_file(executable_);
  }

  Session make_session(const std::string& keys = "", u32 frames = 42000) {
    SessionOptions options;
    options.frame_limit = frames;
    options.keys = parse_key_list(keys);
    options.program_name = "TEST";
    options.fast_paths = !has_errors(validate_show_file(file_));
    return Session(file_, std::move(options));
  }

  void fills_the_default_window(const WindowOptions& options);

  static inline std::unique_ptr<Xvfb> xvfb_;
  LeakCheckPause leak_check_pause_;
  std::vector<u8> executable_ = test_show();
  ShowFile file_;
};

// A host's key press or release at one frame, as SDL delivers it from the keyboard.
class KeyInjector : public Host {
 public:
  struct Key {
    u32 frame;
    SDL_Scancode code;
    bool press;
    Uint16 mod = KMOD_NONE;
  };
  KeyInjector(Pc& pc, std::vector<Key> keys) : pc_(pc), keys_(std::move(keys)) {}
  void present(const Frame& frame, KeyPort&) override {
    for (const Key& key : keys_) {
      if (key.frame != frame.number) continue;
      SDL_Event event{};
      event.type = key.press ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.type = event.type;
      event.key.state = key.press ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = key.code;
      event.key.keysym.sym = SDL_GetKeyFromScancode(key.code);
      event.key.keysym.mod = key.mod;
      SDL_PushEvent(&event);
    }
    keystrokes_after_frame_.push_back(pc_.keystrokes_waiting());
  }
  Pc& pc_;
  std::vector<Key> keys_;
  std::vector<int> keystrokes_after_frame_;  // seen before the window took this frame's keys
};

TEST_F(WindowTest, PlaysInRealTimeAndShowsEveryFrameItHasTimeFor) {
  WindowHost window(WindowOptions{}, "show.exe");
  Session session = make_session("", 36);
  session.add_host(&window);
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = session.run();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.end, RunResult::End::kFrameLimit);
  EXPECT_EQ(result.frames, 36u);
  EXPECT_GE(elapsed.count(), 35 / 70.086) << "36 frames at 70.086 Hz";
  EXPECT_GT(window.frames_shown(), 0u);
  EXPECT_LE(window.frames_shown(), 36u);
}

TEST_F(WindowTest, EscFromTheKeyboardEndsTheShowAsTheSameKeyInAHeadlessRun) {
  constexpr u32 kEscFrame = 90;
  const auto headless =
      test::run_headless(executable_, std::to_string(kEscFrame) + ":esc", 42000, "TEST");
  ASSERT_EQ(headless.result.end, RunResult::End::kProgramExit);

  WindowHost window(WindowOptions{}, "show.exe");
  window.set_real_time(false);
  Session session = make_session();
  KeyInjector keys(session.pc(), {{kEscFrame, SDL_SCANCODE_ESCAPE, true},
                                  {kEscFrame, SDL_SCANCODE_ESCAPE, false}});
  std::ostringstream trace;
  session.set_trace(&trace);
  session.add_host(&keys);
  session.add_host(&window);
  const RunResult result = session.run();
  EXPECT_EQ(result.end, RunResult::End::kProgramExit);
  EXPECT_EQ(trace.str(), headless.trace);
  EXPECT_EQ(window.frames_shown(), result.frames);
}

// Launched from a desktop (the front end sets end_hold), the final text screen stays on for
// that long after the show has exited, then the window closes without a key.
TEST_F(WindowTest, TheFinalTextScreenStaysForTheEndHold) {
  WindowOptions options;
  options.end_hold = 0.3;
  WindowHost window(options, "show.exe");
  window.set_real_time(false);
  Session session = make_session("80:esc");
  session.add_host(&window);
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = session.run();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(result.end, RunResult::End::kProgramExit);
  EXPECT_GE(elapsed.count(), 0.3);
  EXPECT_EQ(window.frames_shown(), result.frames + 1) << "every frame, then the final screen";
}

// Window pixel (x, y) of a picture shown at exactly kx × ky per pixel.
void expect_exact_scale(const ComposedScreen& window, const ComposedScreen& composed, int kx,
                        int ky, const char* what) {
  ASSERT_EQ(window.width, composed.width * kx) << what;
  ASSERT_EQ(window.height, composed.height * ky) << what;
  int wrong = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const u32 want = composed.pixels[(y / ky) * composed.width + x / kx];
      const u32 got = window.pixels[y * window.width + x];
      if (((want ^ got) & 0xFFFFFF) != 0 && wrong++ < 5) {
        ADD_FAILURE() << what << ": window pixel " << x << "," << y << " is " << std::hex << got
                      << ", composed " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// Stops the run at one frame and keeps what the window and the composer make of it.
class Capture : public Host {
 public:
  Capture(WindowHost& window, u32 at) : window_(window), at_(at) {}
  void present(const Frame& frame, KeyPort&) override {
    if (frame.number != at_) return;
    ComposeOptions options;
    options.font = &cp437_font();
    compose_screen(frame.video, composed, options);
    shown = window_.read_back();
    layout = window_.layout();
    throw HostQuit{};
  }
  WindowHost& window_;
  u32 at_;
  ComposedScreen composed;
  ComposedScreen shown;
  Layout layout;
};

TEST_F(WindowTest, WholeNumberScalingShowsThePicturePixelForPixel) {
  struct Case {
    u32 frame;  // 10: the text screen of the lead-in; 70: the picture
    Aspect aspect;
    int window_width, window_height;
    int kx, ky;  // of the picture's pixels: 320 x 200 in mode 13h, 720 x 400 in text mode
  };
  const Case cases[] = {{10, Aspect::kSquare, 1440, 800, 2, 2},
                        {70, Aspect::kSquare, 640, 400, 2, 2},
                        {70, Aspect::kSquare, 1280, 800, 4, 4},
                        {70, Aspect::k4by3, 960, 720, 3, 3},  // the default window: 960 x 600
                        {70, Aspect::k4by3, 1600, 1200, 5, 6}};
  for (const auto& c : cases) {
    WindowOptions options;
    options.aspect = c.aspect;
    options.integer_scale = true;
    WindowHost window(options, "show.exe");
    window.set_real_time(false);
    SDL_SetWindowSize(window.window(), c.window_width, c.window_height);
    Capture capture(window, c.frame);
    Session session = make_session();
    session.add_host(&window);
    session.add_host(&capture);
    session.run();
    const std::string what = "frame " + std::to_string(c.frame) + " in " +
                             std::to_string(c.window_width) + "x" + std::to_string(c.window_height);
    // Mode 13h shows each pixel row on two scan lines; no split screen here.
    const int rows = capture.composed.width == 320 ? 2 : 1;
    ComposedScreen grid;
    grid.width = capture.composed.width;
    grid.height = capture.composed.height / rows;
    for (int y = 0; y < grid.height; ++y) {
      const auto row = capture.composed.pixels.begin() + y * rows * grid.width;
      grid.pixels.insert(grid.pixels.end(), row, row + grid.width);
    }
    ASSERT_EQ(capture.layout.shown, (Size{grid.width * c.kx, grid.height * c.ky})) << what;
    ComposedScreen picture;
    picture.width = capture.layout.shown.width;
    picture.height = capture.layout.shown.height;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        picture.pixels.push_back(capture.shown.pixels[(capture.layout.y + y) * capture.shown.width +
                                                      capture.layout.x + x]);
      }
    }
    expect_exact_scale(picture, grid, c.kx, c.ky, what.c_str());
  }
}

// Under Xvfb the machine has no graphics processor: the picture is painted into the window. The
// renderer's path (forced here; its OpenGL is a software rasteriser) shows the same picture.
TEST_F(WindowTest, FourThreeFillsTheDefaultWindowWithColoursOfTheNearbyPixels) {
  for (Drawing drawing : {Drawing::kAuto, Drawing::kGpu}) {
    SCOPED_TRACE(drawing == Drawing::kAuto ? "chosen for the machine" : "graphics processor");
    WindowOptions options;
    options.drawing = drawing;
    fills_the_default_window(options);
  }
}

void WindowTest::fills_the_default_window(const WindowOptions& options) {
  WindowHost window(options, "show.exe");
  EXPECT_EQ(window.gpu_drawing(), options.drawing == Drawing::kGpu);
  window.set_real_time(false);
  Capture capture(window, 70);
  Session session = make_session();
  session.add_host(&window);
  session.add_host(&capture);
  session.run();
  ASSERT_EQ(capture.shown.width, 960);
  ASSERT_EQ(capture.shown.height, 720);
  EXPECT_EQ(capture.layout.shown, (Size{960, 720}));
  EXPECT_EQ(capture.layout.scaled, (Size{960, 800}));
  const ComposedScreen& src = capture.composed;
  int wrong = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      // Each channel lies within the colours of the composed pixels around the one it shows.
      const int sx = x / 3;
      const int sy = static_cast<int>((y + 0.5) * 400 / 720);
      const u32 got = capture.shown.pixels[y * 960 + x];
      for (int shift : {0, 8, 16}) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          const int yy = std::clamp(sy + dy, 0, 399);
          const int v = static_cast<int>(src.pixels[yy * 320 + sx] >> shift & 0xFF);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const int v = static_cast<int>(got >> shift & 0xFF);
        if ((v < lo - 1 || v > hi + 1) && wrong++ < 5) {
          ADD_FAILURE() << "window pixel " << x << "," << y << " channel " << shift << " is " << v
                        << ", nearby composed " << lo << ".." << hi;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, AFrameIsDrawnAgainOnlyWhenItChangedOrTheWindowAsks) {
  for (Drawing drawing : {Drawing::kAuto, Drawing::kGpu}) {
    WindowOptions options;
    options.drawing = drawing;
    WindowHost window(options, "show.exe");
    window.set_real_time(false);
    Pc pc;
    pc.bios_set_video_mode(0x13);
    struct : KeyPort {
      void send(u8) override {}
    } keys;
    const auto present = [&](u32 number) { window.present({number, pc.video()}, keys); };
    present(0);
    present(1);
    EXPECT_EQ(window.frames_drawn(), 1u) << "the same picture again";
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(window.window());
    SDL_PushEvent(&exposed);
    present(2);
    EXPECT_EQ(window.frames_drawn(), 2u) << "the window lost it";
    pc.memory().write8(Pc::kVgaSegment, 100 * 320, 9);
    present(3);
    EXPECT_EQ(window.frames_drawn(), 3u) << "a pixel changed";
    const ComposedScreen shown = window.read_back();
    EXPECT_EQ(shown.pixels[361 * 960] & 0xFFFFFF, dac_colour(pc.dac(), 9) & 0xFFFFFF);
    EXPECT_EQ(window.frames_shown(), 4u);
  }
}

// `shown` is `under` with the notice's band over its bottom rows, pixel for pixel.
void expect_band_over(const ComposedScreen& shown, const ComposedScreen& under,
                      const NoticeBand& band, const std::string& what) {
  ASSERT_EQ(shown.width, under.width) << what;
  ASSERT_EQ(shown.height, under.height) << what;
  ASSERT_GT(band.rect.height, 0) << what;
  int wrong = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const bool in_band = y >= band.rect.y;
      const u32 want = in_band ? band.pixels[std::size_t(y - band.rect.y) * band.rect.width + x]
                               : under.pixels[std::size_t(y) * under.width + x];
      const u32 got = shown.pixels[std::size_t(y) * shown.width + x];
      if (((want ^ got) & 0xFFFFFF) != 0 && wrong++ < 5) {
        ADD_FAILURE() << what << ": window pixel " << x << "," << y << " is " << std::hex << got
                      << ", " << (in_band ? "the band's " : "the picture's ") << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// The notice shows in its band over the bottom of the window, before the first frame too; it
// stays over the picture as the picture changes under it and as the mode changes, and once taken
// away the window shows what a window without one shows.
TEST_F(WindowTest, ANoticeStaysInItsBandOverThePictureTillItIsTakenAway) {
  const std::string text = "build failed: demo/script.txt:3:5: 'ü' is not in font.png";
  for (Drawing drawing : {Drawing::kAuto, Drawing::kGpu}) {
    SCOPED_TRACE(drawing == Drawing::kAuto ? "painted into the window" : "through a renderer");
    WindowOptions options;
    options.drawing = drawing;
    // What the window shows at each step, with and without the notice.
    const auto steps = [&](bool notice) {
      WindowHost window(options, "show.exe");
      window.set_real_time(false);
      Pc pc;
      pc.bios_set_video_mode(0x13);
      for (u32 i = 0; i < 64000; ++i) pc.memory().write8(Pc::kVgaSegment, u16(i), u8(i / 320 + i));
      struct : KeyPort {
        void send(u8) override {}
      } keys;
      std::vector<ComposedScreen> shown;
      if (notice) window.set_notice(text);
      shown.push_back(window.read_back());  // before any frame
      window.present({0, pc.video()}, keys);
      shown.push_back(window.read_back());
      // Pixels change above the band and under it.
      for (u16 x = 0; x < 320; ++x) {
        pc.memory().write8(Pc::kVgaSegment, u16(10 * 320 + x), 1);
        pc.memory().write8(Pc::kVgaSegment, u16(199 * 320 + x), 2);
      }
      window.present({1, pc.video()}, keys);
      shown.push_back(window.read_back());
      pc.bios_set_video_mode(0x03);
      for (u16 i = 0; i < 4000; i += 2) {
        pc.memory().write8(0xB800, i, u8('A' + i % 26));
        pc.memory().write8(0xB800, u16(i + 1), 0x1E);
      }
      window.present({2, pc.video()}, keys);
      shown.push_back(window.read_back());
      window.set_notice("");
      shown.push_back(window.read_back());
      return shown;
    };
    const std::vector<ComposedScreen> plain = steps(false);
    const std::vector<ComposedScreen> noticed = steps(true);
    const ComposedScreen& first = noticed.front();
    const NoticeBand band = paint_notice(text, {first.width, first.height});
    ComposedScreen black = first;
    std::fill(black.pixels.begin(), black.pixels.end(), 0xFF000000u);
    expect_band_over(first, black, band, "before the first frame");
    expect_band_over(noticed[1], plain[1], band, "over the picture");
    expect_band_over(noticed[2], plain[2], band, "after pixels under it changed");
    expect_band_over(noticed[3], plain[3], band, "over the text screen");
    EXPECT_TRUE(noticed[4].pixels == plain[4].pixels) << "the notice taken away";
  }
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<ComposedScreen> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory on a little-endian machine
  ComposedScreen screen;
  screen.width = static_cast<int>(image.width);
  screen.height = static_cast<int>(image.height);
  screen.pixels.resize(static_cast<std::size_t>(screen.width) * screen.height);
  if (!png_image_finish_read(&image, nullptr, screen.pixels.data(), 0, nullptr)) {
    return std::nullopt;
  }
  return screen;
}

TEST_F(WindowTest, TheTitleNamesTheShowAndTheBuiltInShowIsDemo) {
  EXPECT_STREQ(SDL_GetWindowTitle(WindowHost(WindowOptions{}, "").window()), "showplayer: DEMO");
  EXPECT_STREQ(SDL_GetWindowTitle(WindowHost(WindowOptions{}, "dir/intro.exe").window()),
               "showplayer: intro.exe");
}

// Files dropped on the window at one frame, as SDL delivers them from the desktop.
class Dropper : public Host {
 public:
  Dropper(u32 frame, std::vector<std::string> files) : frame_(frame), files_(std::move(files)) {}
  void present(const Frame& frame, KeyPort&) override {
    if (frame.number != frame_) return;
    for (const auto& file : files_) {
      SDL_Event event{};
      event.type = SDL_DROPFILE;
      event.drop.file = SDL_strdup(file.c_str());  // SDL's to free, as with a real drop
      SDL_PushEvent(&event);
    }
  }
  u32 frame_;
  std::vector<std::string> files_;
};

// A file the handler takes ends the run in the wait that takes it, as closing would, and the
// window stays for the next show; one it refuses leaves the show playing, its reason in the title.
TEST_F(WindowTest, ADroppedFileTheHandlerTakesEndsTheRunAndOneItRefusesSaysWhyInTheTitle) {
  WindowHost window(WindowOptions{}, "first.exe");
  window.set_real_time(false);
  std::vector<std::string> offered;
  window.set_drop_handler([&offered](const fs::path& file) {
    offered.push_back(file.string());
    return file.filename() == "bad.exe" ? std::string("bad.exe: cannot read: it is a folder")
                                        : std::string();
  });
  {
    Session session = make_session("", 20);
    Dropper drops(10, {"/shows/bad.exe"});
    session.add_host(&drops);
    session.add_host(&window);
    const RunResult result = session.run();
    EXPECT_EQ(result.end, RunResult::End::kFrameLimit) << "the show went on";
    EXPECT_STREQ(SDL_GetWindowTitle(window.window()),
                 "showplayer: first.exe - bad.exe: cannot read: it is a folder");
  }
  {
    Session session = make_session();
    Dropper drops(15, {"/shows/next.exe", "/shows/other.exe"});
    session.add_host(&drops);
    session.add_host(&window);
    const RunResult result = session.run();
    EXPECT_EQ(result.end, RunResult::End::kHostQuit);
    EXPECT_EQ(result.frames, 16u) << "ended in the wait of frame 15";
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"/shows/bad.exe", "/shows/next.exe"}))
      << "of files dropped together the first taken plays";
  window.set_show("/shows/next.exe");
  EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "showplayer: next.exe");
  window.set_show("-");
  EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "showplayer: standard input");
  {
    Session session = make_session("", 20);
    session.add_host(&window);
    EXPECT_EQ(session.run().end, RunResult::End::kFrameLimit) << "no drop is left over";
  }
}

TEST_F(WindowTest, HostKeysStayWithTheHostAndF12SavesTheFrameAsARecordingWould) {
  const fs::path dir = fs::temp_directory_path() / ("window_tests_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WindowHost window(WindowOptions{}, dir / "myshow.exe");
  window.set_real_time(false);
  // Frames 0 to 63 are the lead-in: every press byte that reaches the BIOS is a keystroke.
  Session session = make_session();
  KeyInjector keys(session.pc(),
                   {
                       {5, SDL_SCANCODE_F12, true},
                       {5, SDL_SCANCODE_F12, false},
                       {6, SDL_SCANCODE_F11, true},
                       {6, SDL_SCANCODE_F11, false},
                       {7, SDL_SCANCODE_RETURN, true, KMOD_LALT},
                       {7, SDL_SCANCODE_RETURN, false, KMOD_LALT},
                       {8, SDL_SCANCODE_F11, true},  // back from fullscreen
                       {8, SDL_SCANCODE_F11, false},
                       {9, SDL_SCANCODE_A, true},
                       {9, SDL_SCANCODE_A, true},  // an automatic repeat is one more press
                       {9, SDL_SCANCODE_A, false},
                   });
  // F12 in the wait of frame 5 saves what the window shows then: frame 4, as a PNG recording of
  // a run that ends with it writes it.
  RecordSettings record;
  record.path = dir / "recorded.png";
  const auto recorder = open_recorder(record);
  struct Stop : Host {
    void present(const Frame& frame, KeyPort&) override {
      if (frame.number == 11) throw HostQuit{};
    }
  } stop;
  struct UpTo : Host {
    explicit UpTo(Host& host) : host_(host) {}
    void present(const Frame& frame, KeyPort& keys) override {
      if (frame.number <= 4) host_.present(frame, keys);
    }
    Host& host_;
  } recorded(*recorder);
  session.add_host(&keys);
  session.add_host(&window);
  session.add_host(&recorded);
  session.add_host(&stop);
  session.run();
  recorder->finish();
  // keystrokes_after_frame_[n] is what frames before n delivered.
  EXPECT_EQ(keys.keystrokes_after_frame_[9], 0) << "F11, F12 and Alt+Enter reached the PC";
  EXPECT_EQ(keys.keystrokes_after_frame_[10], 2) << "the two presses of A";

  const auto png = read_png(dir / "myshow-000004.png");
  ASSERT_TRUE(png) << "no screenshot " << (dir / "myshow-000004.png");
  EXPECT_EQ(png->width, 640);
  EXPECT_EQ(png->height, 480);
  EXPECT_EQ(read_text(dir / "myshow-000004.png"), read_text(dir / "recorded.png"));
  EXPECT_NE(std::string(SDL_GetWindowTitle(window.window())).find("saved"), std::string::npos);
  fs::remove_all(dir);
}

#if defined(SHOWPLAYER_X11)
// The Xvfb here has no window manager, which is what resizes a window that asks for fullscreen:
// the window host does it itself, so that the whole picture shows, from the start (--fullscreen)
// and after F11; F11 again gives the window its place back.
TEST_F(WindowTest, FullscreenWithoutAWindowManagerFillsTheDisplay) {
  WindowOptions options;
  options.fullscreen = true;
  WindowHost window(options, "show.exe");
  window.set_real_time(false);
  Session session = make_session("", 60);
  KeyInjector keys(session.pc(), {{20, SDL_SCANCODE_F11, true},
                                  {20, SDL_SCANCODE_F11, false},
                                  {40, SDL_SCANCODE_F11, true},
                                  {40, SDL_SCANCODE_F11, false}});
  struct Sizes : Host {
    explicit Sizes(WindowHost& window) : window_(window) {}
    void present(const Frame& frame, KeyPort&) override {
      if (frame.number % 20 != 10) return;
      on_display.push_back(test::x_window_size(window_.window()));
      shown.push_back(window_.layout().shown);
    }
    WindowHost& window_;
    std::vector<Size> on_display;
    std::vector<Size> shown;  // the picture's size in the window
  } sizes(window);
  session.add_host(&keys);
  session.add_host(&window);
  session.add_host(&sizes);
  session.run();
  const Size display{2048, 1536};
  EXPECT_EQ(sizes.on_display, (std::vector<Size>{display, {960, 720}, display}));
  EXPECT_EQ(sizes.shown, (std::vector<Size>{display, {960, 720}, display}));
}
#endif

// The keys a front end's hook takes are the front end's, named as the emulated keyboard names
// them; the show gets the keys it leaves, and every key without a hook.
TEST_F(WindowTest, HostKeysStayWithTheFrontEndOnlyWhileItsHookTakesThem) {
  const std::vector<KeyInjector::Key> pressed = {
      {5, SDL_SCANCODE_PAUSE, true},        {5, SDL_SCANCODE_PAUSE, false},
      {6, SDL_SCANCODE_PERIOD, true},       {6, SDL_SCANCODE_PERIOD, false},
      {7, SDL_SCANCODE_HOME, true},         {7, SDL_SCANCODE_HOME, false},
      {8, SDL_SCANCODE_LEFTBRACKET, true},  {8, SDL_SCANCODE_LEFTBRACKET, false},
      {9, SDL_SCANCODE_RIGHTBRACKET, true}, {9, SDL_SCANCODE_RIGHTBRACKET, false},
  };
  for (const bool hook : {true, false}) {
    SCOPED_TRACE(hook ? "with a hook" : "without");
    WindowHost window(WindowOptions{}, "show.exe");
    window.set_real_time(false);
    std::vector<std::string> taken;
    if (hook) {
      window.set_host_keys([&](std::string_view key, bool) {
        if (key == "home") return false;  // left to the show
        taken.emplace_back(key);
        return true;
      });
    }
    Session session = make_session("", 12);
    KeyInjector keys(session.pc(), pressed);
    session.add_host(&keys);
    session.add_host(&window);
    session.run();
    if (hook) {
      EXPECT_EQ(taken, (std::vector<std::string>{"pause", "period", "lbracket", "rbracket"}));
      EXPECT_EQ(keys.keystrokes_after_frame_[11], 1) << "only Home reached the PC";
    } else {
      // ., Home, [ and ] are keystrokes of the BIOS (Pause is not).
      EXPECT_EQ(keys.keystrokes_after_frame_[11], 4);
    }
  }
}

// The preview on a real window: the title follows the frame and the build, Pause holds the
// frame while the window goes on taking its events, and closing the window ends the preview.
TEST_F(WindowTest, ThePreviewsTitleSaysTheFrameThePauseAndTheFailedBuild) {
  WindowHost window(WindowOptions{}, "demo");
  window.set_real_time(false);
  int looks = 0;  // at the project's files: once a frame shown, and once a wait while paused
  const auto push_key = [](SDL_Scancode code, bool press) {
    SDL_Event event{};
    event.type = press ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
  };
  bool broken = false;
  std::string paused_title;
  const auto changed = [&] {
    ++looks;
    if (looks == 20) return broken = true;  // after frame 19
    if (looks == 30) {
      push_key(SDL_SCANCODE_PAUSE, true);  // taken in the wait of frame 30
      push_key(SDL_SCANCODE_PAUSE, false);
    }
    if (looks == 40) {
      paused_title = SDL_GetWindowTitle(window.window());
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    return false;
  };
  const auto build = [&] {
    return broken ? showtool::PreviewBuild{{}, "build failed: demo/script.txt:1:1: broken", {}, {}}
                  : showtool::PreviewBuild{executable_, "", {}, {}};
  };
  std::ostringstream messages;
  showtool::Preview preview(window, build, changed, messages, {"demo", make_native_core, 0});
  preview.run();
  EXPECT_EQ(paused_title,
            "showtool preview: demo - frame 30 - paused - build failed: demo/script.txt:1:1: "
            "broken");
  EXPECT_EQ(preview.frame(), 30u);
  EXPECT_EQ(window.frames_shown(), 31u) << "frames 0 to 30, then none while paused";
}

// showtool preview in a window of its own: a project edited while it plays is built again and
// plays on from where it was; a broken edit is reported, and the last good build plays on.
TEST_F(WindowTest, ShowtoolPreviewBuildsAgainOnEveryChangeAndSurvivesABrokenOne) {
  const fs::path dir = fs::temp_directory_path() / ("window_preview_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(EXAMPLES_BUILD_DIR) / "demo", dir / "demo");
  const fs::path err = dir / "err";
  {
    // Each edit as an editor saves: sed -i writes a new file and renames it over the old one.
    std::ofstream script(dir / "run.sh");
    script << "cd '" << dir.string() << "'\n"
           << "ASAN_OPTIONS=detect_leaks=0 '" << SHOWTOOL << "' preview demo --frames 420 2>err &\n"
           << "p=$!\n"
           << "wait_for() { for i in $(seq 800); do [ $(grep -c \"$1\" err) -ge $2 ] && return; "
              "sleep 0.01; done; }\n"
           << "wait_for 'playing from frame' 1\n"
           << "sleep 0.3\n"
           << "sed -i '2s/Welcome/Hello/' demo/script.txt\n"
           << "wait_for 'playing from frame' 2\n"
           << "sed -i 's/^\\[scroller\\]$/[scroller/' demo/show.toml\n"
           << "wait_for 'last good build plays on' 1\n"
           << "wait $p\n";
  }
  const int raw = std::system(("bash '" + (dir / "run.sh").string() + "'").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << read_text(err);
  const std::string said = read_text(err);
  const std::regex expected(
      "showtool preview: built [0-9,]+ bytes; playing from frame 0\n"
      "showtool preview: built [0-9,]+ bytes; playing from frame ([1-9][0-9,]*)\n"
      "demo/show.toml:27:[0-9]+: [^\n]+\n"
      "showtool preview: the last good build plays on\n");
  EXPECT_TRUE(std::regex_match(said, expected)) << said;
  fs::remove_all(dir);
}

// A screenshot into a folder that cannot be written is reported in the title, and the show
// plays on.
TEST_F(WindowTest, AScreenshotThatCannotBeSavedLeavesTheShowPlaying) {
  const fs::path dir =
      fs::temp_directory_path() / ("window_no_folder_" + std::to_string(::getpid())) / "gone";
  WindowHost window(WindowOptions{}, dir / "myshow.exe");
  window.set_real_time(false);
  Session session = make_session("", 20);
  KeyInjector keys(session.pc(), {{5, SDL_SCANCODE_F12, true}, {5, SDL_SCANCODE_F12, false}});
  session.add_host(&keys);
  session.add_host(&window);
  const RunResult result = session.run();
  EXPECT_EQ(result.end, RunResult::End::kFrameLimit);
  EXPECT_EQ(result.frames, 20u);
  const std::string title = SDL_GetWindowTitle(window.window());
  EXPECT_NE(title.find("cannot"), std::string::npos) << title;
  EXPECT_NE(title.find("myshow-000004.png"), std::string::npos) << title;
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(WindowTest, TheProgramPlaysInAWindowAndLeavesTheExitTextOnAPipe) {
  const fs::path dir = fs::temp_directory_path() / ("window_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "show.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(executable_.data()),
               static_cast<std::streamsize>(executable_.size()));
  }
  const std::string files = " --trace " + (dir / "trace").string() + " " +
                            (dir / "show.exe").string() + " >" + (dir / "out").string() + " 2>" +
                            (dir / "err").string();
  // The program under the sanitizers: the address checks on, the leak check off (see above).
  const std::string run = "ASAN_OPTIONS=detect_leaks=0 " + std::string(SHOWPLAYER_BINARY);
  const int played = std::system((run + " --keys 80:esc" + files).c_str());
  ASSERT_TRUE(WIFEXITED(played));
  EXPECT_EQ(WEXITSTATUS(played), 0) << read_text(dir / "err");
  EXPECT_EQ(read_text(dir / "out"), "bye\r\n") << "the exit text bytes, as in a headless run";
  EXPECT_NE(read_text(dir / "trace").find("\nend text="), std::string::npos);

  fs::remove(dir / "trace");
  const int refused = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY " + run + files).c_str());
  ASSERT_TRUE(WIFEXITED(refused));
  EXPECT_EQ(WEXITSTATUS(refused), 1);
  EXPECT_NE(read_text(dir / "err").find("no display"), std::string::npos) << read_text(dir / "err");
  EXPECT_NE(read_text(dir / "err").find("--headless"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "trace")) << "the trace is not created when no window opens";
  fs::remove_all(dir);
}

// The 8086 core behind the window: a program's own keyboard filter and retrace waits give the
// trace of a headless run with the same keys.
TEST_F(WindowTest, TheShowsOwnCodePlaysInAWindowAsHeadless) {
  const fs::path dir = fs::temp_directory_path() / ("window_cpu_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  test::write_bytes(dir / "show.exe", test::show_with_program(test::cpu8086_program("keys")));
  const std::string run = "ASAN_OPTIONS=detect_leaks=0 " + std::string(SHOWPLAYER_BINARY) +
                          " --cpu 8086 --keys 20:a,30:esc,50:b ";
  const std::string show = (dir / "show.exe").string() + " >/dev/null 2>" + (dir / "err").string();
  const int window =
      std::system((run + "--trace " + (dir / "window").string() + " " + show).c_str());
  ASSERT_TRUE(WIFEXITED(window));
  EXPECT_EQ(WEXITSTATUS(window), 0) << read_text(dir / "err");
  const int headless =
      std::system((run + "--headless --trace " + (dir / "headless").string() + " " + show).c_str());
  ASSERT_TRUE(WIFEXITED(headless));
  EXPECT_EQ(WEXITSTATUS(headless), 0);
  EXPECT_NE(read_text(dir / "headless").find("frame 50 "), std::string::npos);
  EXPECT_EQ(read_text(dir / "window"), read_text(dir / "headless"));
  fs::remove_all(dir);
}

// Sets environment variables for as long as it lives (nullptr: unset).
class EnvOverride {
 public:
  EnvOverride(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An X display number that no server listens on.
std::string closed_display() {
  for (int n = 1999;; --n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
      return ":" + std::to_string(n);
    }
  }
}

// A DISPLAY kept from a session whose server is gone: SDL would start its offscreen driver,
// which draws nowhere, and the show would play unseen to its frame limit.
TEST(WindowDisplay, AStaleDisplayIsNoDisplay) {
  [[maybe_unused]] LeakCheckPause leak_check_pause;
  const std::string display = closed_display();
  {
    EnvOverride env(
        {{"DISPLAY", display.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}});
    EXPECT_FALSE(display_available()) << "DISPLAY=" << display;
  }
  const fs::path dir = fs::temp_directory_path() / ("window_stale_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Neither a display nor a terminal: the window host refuses at once, and writes nothing.
  const std::string command = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display +
                              " ASAN_OPTIONS=detect_leaks=0 " + SHOWPLAYER_BINARY + " --trace " +
                              (dir / "trace").string() + " </dev/null >/dev/null 2>" +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  std::ifstream err_file(dir / "err");
  const std::string err((std::istreambuf_iterator<char>(err_file)), {});
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "trace"));
  fs::remove_all(dir);
}

// SIGINT and SIGTERM end the program by the signal, as in every host, with no trace kept: SDL
// does not turn them into a quit event (closing the window, a user's normal end).
TEST_F(WindowTest, SignalsEndTheProgramAndKeepNoTrace) {
  const fs::path dir = fs::temp_directory_path() / ("window_signal_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "show.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(executable_.data()),
               static_cast<std::streamsize>(executable_.size()));
  }
  for (const auto& [name, number] :
       std::vector<std::pair<std::string, int>>{{"INT", 2}, {"TERM", 15}}) {
    SCOPED_TRACE(name);
    {
      std::ofstream script(dir / "run.sh");
      script << "ASAN_OPTIONS=detect_leaks=0 env --default-signal=INT '" << SHOWPLAYER_BINARY
             << "' --trace '" << (dir / "trace").string() << "' '" << (dir / "show.exe").string()
             << "' >/dev/null 2>'" << (dir / "err").string() << "' &\n"
             << "p=$!\n"
             << "for i in $(seq 1000); do [ $(grep -c '^frame' " << dir.string()
             << "/trace.partial-* 2>/dev/null) -ge 100 ] && break; sleep 0.01; done\n"
             << "kill -" << name << " $p\nwait $p\n";
    }
    const int raw = std::system(("bash '" + (dir / "run.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + number) << read_text(dir / "err");
    EXPECT_FALSE(fs::exists(dir / "trace"));
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
  }
  fs::remove_all(dir);
}

TEST(WindowLayout, SharpScaleThenShownSize) {
  struct Case {
    Size source, window;
    double aspect;
    bool integer;
    Layout want;
  };
  const Case cases[] = {
      // 4:3: whole numbers up to the shown size, then smoothly down to it.
      {{320, 400}, {960, 720}, 4.0 / 3, false, {{960, 800}, 0, 0, {960, 720}}},
      {{720, 400}, {960, 720}, 4.0 / 3, false, {{1440, 800}, 0, 0, {960, 720}}},
      {{320, 400}, {1920, 1080}, 4.0 / 3, false, {{1600, 1200}, 240, 0, {1440, 1080}}},
      {{320, 400}, {800, 1000}, 4.0 / 3, false, {{960, 800}, 0, 200, {800, 600}}},
      // Whole numbers only, of the 320 x 200 picture: the same on both axes, unless the window
      // holds the 5 x 6 that keep 4:3 exactly (1600 x 1200).
      {{320, 400}, {960, 720}, 4.0 / 3, true, {{960, 600}, 0, 60, {960, 600}}},
      {{320, 400}, {1920, 1080}, 4.0 / 3, true, {{1600, 1000}, 160, 40, {1600, 1000}}},
      {{320, 400}, {1600, 1200}, 4.0 / 3, true, {{1600, 1200}, 0, 0, {1600, 1200}}},
      {{320, 400}, {3840, 2160}, 4.0 / 3, true, {{1600, 1200}, 1120, 480, {1600, 1200}}},
      {{320, 400}, {3840, 2400}, 4.0 / 3, true, {{3200, 2400}, 320, 0, {3200, 2400}}},
      {{320, 400}, {300, 150}, 4.0 / 3, true, {{320, 200}, -10, -25, {320, 200}}},
      {{720, 400}, {960, 720}, 4.0 / 3, true, {{720, 400}, 120, 160, {720, 400}}},
      {{320, 400}, {640, 400}, 1.6, true, {{640, 400}, 0, 0, {640, 400}}},
      {{720, 400}, {1440, 800}, 1.8, true, {{1440, 800}, 0, 0, {1440, 800}}},
      // A window smaller than the screen: no smaller than 1 : 1, centred.
      {{720, 400}, {320, 200}, 1.8, true, {{720, 400}, -200, -100, {720, 400}}},
  };
  for (const auto& c : cases) {
    const Layout got = compute_layout(c.source, c.window, c.aspect, c.integer);
    EXPECT_EQ(got, c.want) << c.source.width << "x" << c.source.height << " in " << c.window.width
                           << "x" << c.window.height << (c.integer ? " integer" : "") << ": got "
                           << got.scaled.width << "x" << got.scaled.height << " at " << got.x << ","
                           << got.y << " shown " << got.shown.width << "x" << got.shown.height;
  }
}

TEST(WindowNotice, TheTextWrapsAtSpacesInLinesOfTheWindowsWidth) {
  struct Case {
    const char* name;
    std::string text;
    Size window;
    std::vector<std::string> lines;  // code page 437
    int scale;
  };
  const std::string words = "demo/script.txt:3:5: the scroller's path leaves the picture";
  const Case cases[] = {
      {"one line", "build failed: x", {960, 720}, {"build failed: x"}, 1},
      {"38 columns in 320 pixels",
       words,
       {320, 240},
       {"demo/script.txt:3:5: the scroller's", "path leaves the picture"},
       1},
      {"a word longer than a line",
       std::string(40, 'a') + " b",
       {320, 240},
       {std::string(38, 'a'), "aa b"},
       1},
      {"more than four lines",
       words + " " + words + " " + words,
       {320, 600},
       {"demo/script.txt:3:5: the scroller's", "path leaves the picture",
        "demo/script.txt:3:5: the scroller's", "path leaves the picture..."},
       1},
      {"as many lines as a third of the window holds",
       words + " " + words,
       {320, 200},
       {"demo/script.txt:3:5: the scroller's", "path leaves the picture",
        "demo/script.txt:3:5: the scroller's..."},
       1},
      {"code page 437 and a character it lacks", "Grüße, 5 €", {960, 720}, {"Gr\x81\xE1" "e, 5 ?"}, 1},
      {"twice the glyphs' size", "x", {1280, 960}, {"x"}, 2},
      {"three times", "x", {1920, 1440}, {"x"}, 3},
      {"no text", "", {960, 720}, {}, 1},
      {"spaces only", "   ", {960, 720}, {}, 1},
      {"a window too low for a line", "x", {320, 60}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NoticeBand band = paint_notice(c.text, c.window);
    std::vector<std::string> lines;
    for (const auto& line : band.lines) lines.emplace_back(line.begin(), line.end());
    EXPECT_EQ(lines, c.lines);
    if (c.lines.empty()) {
      EXPECT_EQ(band.rect.height, 0);
      continue;
    }
    EXPECT_EQ(band.glyph_scale, c.scale);
    const int height = int(c.lines.size()) * 16 * c.scale + 8 * c.scale;
    EXPECT_EQ(band.rect, (Rect{0, c.window.height - height, c.window.width, height}));
    EXPECT_EQ(band.pixels.size(), std::size_t(c.window.width) * std::size_t(height));
  }
}

TEST(WindowNotice, TheBandShowsTheGlyphsWhiteOnRed) {
  for (int scale : {1, 2}) {
    const Size window{640 * scale, 480 * scale};
    const NoticeBand band = paint_notice("A", window);
    ASSERT_EQ(band.glyph_scale, scale);
    int wrong = 0;
    for (int y = 0; y < band.rect.height; ++y) {
      for (int x = 0; x < band.rect.width; ++x) {
        // The glyph's cell starts a glyph's width from the left and a quarter of its height
        // from the top.
        const int gx = (x - 8 * scale) / scale, gy = (y - 4 * scale) / scale;
        const bool in_cell = x >= 8 * scale && gx < 8 && y >= 4 * scale && gy < 16;
        const bool lit = in_cell && (cp437_font().rows[std::size_t('A') * 16 + std::size_t(gy)] &
                                     (0x80 >> gx)) != 0;
        const u32 got = band.pixels[std::size_t(y) * std::size_t(band.rect.width) + x];
        if (got != (lit ? kNoticeText : kNoticeBackground) && wrong++ < 5) {
          ADD_FAILURE() << "scale " << scale << ": pixel " << x << "," << y << " is " << std::hex
                        << got;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(WindowKeys, OnlyModifiersAloneLeaveTheHoldOn) {
  for (SDL_Scancode code :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
        SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI}) {
    EXPECT_TRUE(is_modifier_key(code)) << SDL_GetScancodeName(code);
  }
  for (SDL_Scancode code : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_SPACE, SDL_SCANCODE_A,
                            SDL_SCANCODE_RETURN, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1}) {
    EXPECT_FALSE(is_modifier_key(code)) << SDL_GetScancodeName(code);
  }
}

TEST(WindowKeys, EveryMappedKeyHasItsSetOneBytes) {
  int mapped = 0;
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const auto name = key_name_of(static_cast<SDL_Scancode>(code));
    if (name.empty()) continue;
    ++mapped;
    EXPECT_TRUE(key_press_bytes(name)) << name;
  }
  EXPECT_EQ(mapped, static_cast<int>(key_names().size())) << "every key name has its host key";
  struct Case {
    SDL_Scancode code;
    std::vector<u8> press;
  };
  const Case cases[] = {{SDL_SCANCODE_ESCAPE, {0x01}},
                        {SDL_SCANCODE_KP_MINUS, {0x4A}},
                        {SDL_SCANCODE_KP_PLUS, {0x4E}},
                        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}},
                        {SDL_SCANCODE_RALT, {0xE0, 0x38}},
                        {SDL_SCANCODE_APOSTROPHE, {0x28}},
                        {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}};
  for (const auto& c : cases) EXPECT_EQ(key_press_bytes(key_name_of(c.code)), c.press);
}

}  // namespace
}  // namespace sp
