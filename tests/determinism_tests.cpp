// The same show and keys give the same frames: between runs, between the optimized and the
// sanitizer build (both compare with one golden trace), and over a long run with flat memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/sanitizers.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixtures.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// A show that exercises every per-frame routine: a curved path, speed changes, a pause, cycles
// added, restored and dropped, palette copies, a fade-in and a closing slide.
std::vector<u8> busy_show() {
  ShowBuilder b;
  b.effects(2, 2, 4).fade_steps(30, 40).slide_steps(8, 50);
  std::vector<u8> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<u8>((i * 37) % 64);
  b.picture_palette(palette);
  std::vector<u8> picture(64000);
  for (int i = 0; i < 64000; ++i) picture[i] = static_cast<u8>((i / 320 + i % 320) % 256);
  b.picture(picture);
  b.glyph_size(12, 10);
  for (int i = 0; i < 64000; ++i) b.font_pixel(i % 320, i / 320, static_cast<u8>(i * 7 % 251));
  for (u8 c = 'A'; c <= 'Z'; ++c) b.glyph_offset(c, static_cast<u16>((c - 'A') * 12 + 320 * 40));
  std::vector<u16> columns;
  for (int c = 0; c < 300; ++c) columns.push_back(static_cast<u16>((60 + (c / 7) % 20) * 320 + c));
  b.path(columns);
  const std::vector<u8> script = {'H',  'E', 0xF2, 'L',  'L',  'O',  0xFA, 10,   40,
                                  2,    'W', 0xFA, 50,   90,   0,    'O',  0xF3, 0xF3,
                                  0xF3, 'P', 'P',  'P',  0xF2, 0xF2, 'R',  0xFD, 100,
                                  120,  30,  'L',  0xFB, 'D',  0xFC, 0xF3, 0xE7};
  b.script(script);
  return b.executable();
}

TEST(Determinism, TwoRunsGiveTheSameTrace) {
  const auto show = busy_show();
  const auto a = test::run_headless(show, "900:a,1200:kp-minus", 2000);
  const auto b = test::run_headless(show, "900:a,1200:kp-minus", 2000);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.lines.back().substr(0, 4), "end ");
}

TEST(Determinism, TheTraceMatchesTheGoldenOneInEveryBuild) {
  const fs::path golden = fs::path(TEST_DATA_DIR) / "busy-show.trace";
  const auto run = test::run_headless(busy_show(), "900:a,1200:kp-minus", 2000);
  if (std::getenv("SHOWPLAYER_REBASELINE") != nullptr) {
    std::ofstream(golden, std::ios::binary) << run.trace;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden << " missing; run once with SHOWPLAYER_REBASELINE=1";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), run.lines.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i], run.lines[i]) << "first difference at trace line " << i + 1;
  }
}

#if defined(SHOWPLAYER_ASAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Peak resident memory of one headless run of the binary, in KiB.
long peak_memory_kib(const fs::path& show, u32 frames) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string frames_arg = std::to_string(frames);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(SHOWPLAYER_BINARY, SHOWPLAYER_BINARY, "--headless", "--frames", frames_arg.c_str(),
            "--trace", "/dev/null", show.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss;
}

TEST(Soak, TenMinutesOfShowTimeKeepMemoryFlat) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' quarantine grows by design";
  const fs::path show = fs::temp_directory_path() / ("soak-" + std::to_string(::getpid()) + ".exe");
  {
    const auto bytes = busy_show();  // its script restarts every few dozen frames
    std::ofstream(show, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const long short_run = peak_memory_kib(show, 4200);
  const long long_run = peak_memory_kib(show, 42000);
  fs::remove(show);
  EXPECT_LE(long_run, short_run + 1024)
      << "4,200 frames: " << short_run << " KiB, 42,000 frames: " << long_run << " KiB";
}

}  // namespace
}  // namespace sp
