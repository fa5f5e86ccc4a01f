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
#include <sstream>

#include "display/cp437_font.h"
#include "host/key_list.h"
#include "host/sdl/layout.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_host.h"
#include "show/builder.h"
#include "show/validate.h"
#include "support/fixtures.h"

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
    options.validated = !has_errors(validate_show_file(file_));
    return Session(file_, std::move(options));
  }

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

TEST_F(WindowTest, WholeNumberScalingShowsTheComposedScreenPixelForPixel) {
  struct Case {
    u32 frame;  // 10: the text screen of the lead-in; 70: the picture
    int window_width, window_height, kx, ky;
  };
  const Case cases[] = {{10, 1440, 800, 2, 2}, {70, 640, 400, 2, 1}, {70, 1280, 800, 4, 2}};
  for (const auto& c : cases) {
    WindowOptions options;
    options.aspect = Aspect::kSquare;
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
    // Square pixels: 320 x 200 as 640 x 400 (rows doubled), 720 x 400 as itself.
    ASSERT_EQ(capture.layout.shown.width, capture.composed.width * c.kx) << what;
    ComposedScreen picture;
    picture.width = capture.layout.shown.width;
    picture.height = capture.layout.shown.height;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        picture.pixels.push_back(capture.shown.pixels[(capture.layout.y + y) * capture.shown.width +
                                                      capture.layout.x + x]);
      }
    }
    expect_exact_scale(picture, capture.composed, c.kx, c.ky, what.c_str());
  }
}

TEST_F(WindowTest, FourThreeFillsTheDefaultWindowWithColoursOfTheNearbyPixels) {
  WindowHost window(WindowOptions{}, "show.exe");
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

TEST_F(WindowTest, HostKeysStayWithTheHostAndF12SavesTheComposedScreen) {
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
  // F12 in the wait of frame 5 saves what the window shows then: frame 4.
  struct Frame4 : Host {
    void present(const Frame& frame, KeyPort&) override {
      if (frame.number == 4) {
        ComposeOptions options;
        options.font = &cp437_font();
        compose_screen(frame.video, composed, options);
      }
      if (frame.number == 11) throw HostQuit{};
    }
    ComposedScreen composed;
  } frame4;
  session.add_host(&keys);
  session.add_host(&window);
  session.add_host(&frame4);
  session.run();
  // keystrokes_after_frame_[n] is what frames before n delivered.
  EXPECT_EQ(keys.keystrokes_after_frame_[9], 0) << "F11, F12 and Alt+Enter reached the PC";
  EXPECT_EQ(keys.keystrokes_after_frame_[10], 2) << "the two presses of A";

  const auto png = read_png(dir / "myshow-000004.png");
  ASSERT_TRUE(png) << "no screenshot " << (dir / "myshow-000004.png");
  EXPECT_EQ(png->width, 720);
  EXPECT_EQ(png->height, 400);
  EXPECT_EQ(png->pixels, frame4.composed.pixels);
  fs::remove_all(dir);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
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
      // Whole numbers only: the factors closest to the aspect that fit.
      {{320, 400}, {960, 720}, 4.0 / 3, true, {{640, 400}, 160, 160, {640, 400}}},
      {{320, 400}, {1920, 1080}, 4.0 / 3, true, {{960, 800}, 480, 140, {960, 800}}},
      {{320, 400}, {3840, 2160}, 4.0 / 3, true, {{2560, 2000}, 640, 80, {2560, 2000}}},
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
