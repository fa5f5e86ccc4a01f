// Speed figures of the per-frame work, in the optimized build on one core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/quantise.h"
#include "builtin/builtin_show.h"
#include "cpu8086/cpu8086_core.h"
#include "host/record/recording_host.h"
#include "host/window/window_host.h"
#include "palette/cycles.h"
#include "run/session.h"
#include "run/trace.h"
#include "screen/compose.h"
#include "scroller/scroller.h"
#include "show/builder.h"
#include "show/validate.h"
#include "util/crc32.h"

namespace sp {
namespace {

// The two shipped geometries: a straight 142-column row with gaps, and a 330-column curve.
ShowBuilder straight_show() {
  ShowBuilder b;
  b.glyph_size(18, 17);
  std::vector<u16> columns;
  for (u16 x = 172; x < 320; ++x) {
    if ((x >= 232 && x <= 233) || (x >= 300 && x <= 303)) continue;
    columns.push_back(static_cast<u16>(15 * 320 + x));
  }
  b.path(columns);
  std::string text;
  for (int i = 0; i < 50; ++i) text += "HELLO WORLD ";
  text += '\xE7';
  for (u8 c = 'A'; c <= 'Z'; ++c) b.glyph_offset(c, static_cast<u16>((c - 'A') * 18));
  b.script(text);
  return b;
}

ShowBuilder curve_show() {
  ShowBuilder b = straight_show();
  b.glyph_size(25, 24);
  std::vector<u16> columns;
  int y = 67;
  for (int c = 0; c < 330; ++c) {
    const int x = c * 319 / 329;
    if (c % 6 == 0 && y > 9) --y;
    columns.push_back(static_cast<u16>(y * 320 + x));
  }
  b.path(columns);
  return b;
}

struct Rig {
  explicit Rig(const ShowBuilder& b) : file(parse_show_file(b.executable())) {
    pc.boot_dos("BENCH");
    load_show(pc, file);
    player = std::make_unique<Player>(pc);
    player->fast_paths = !has_errors(validate_show_file(file));
    pc.bios_set_video_mode(0x13);
    player->show.set_glyph_progress(static_cast<u8>(player->show.glyph_width()));
  }
  ShowFile file;
  Pc pc;
  std::unique_ptr<Player> player;
};

void BM_ScrollerStep(benchmark::State& state, ShowBuilder (*make)()) {
  Rig rig(make());
  for (auto _ : state) scroller_step(*rig.player);
}
BENCHMARK_CAPTURE(BM_ScrollerStep, glyphs_17x18_142_columns, straight_show);
BENCHMARK_CAPTURE(BM_ScrollerStep, glyphs_24x25_330_columns, curve_show);

void BM_Cycles(benchmark::State& state, bool upload) {
  Rig rig(ShowBuilder{});
  for (int i = 0; i < 20; ++i)
    cycle_add(*rig.player, static_cast<u8>(i * 12), static_cast<u8>(i * 12 + 12), 0);
  for (auto _ : state) {
    if (upload) {
      upload_cycle_ranges(*rig.player);
    } else {
      cycle_step(*rig.player);
    }
  }
}
BENCHMARK_CAPTURE(BM_Cycles, upload_cycle_ranges_20_cycles, true);
BENCHMARK_CAPTURE(BM_Cycles, cycle_step_20_cycles, false);

void BM_Compose(benchmark::State& state, u16 split) {
  Pc pc;
  pc.bios_set_video_mode(0x13);
  pc.out8(0x3D4, 0x18);
  pc.out8(0x3D5, static_cast<u8>(split));
  pc.out8(0x3D4, 0x07);
  pc.out8(0x3D5, static_cast<u8>((pc.in8(0x3D5) & ~0x10) | ((split >> 8) & 1) << 4));
  ComposedScreen screen;
  for (auto _ : state) {
    compose_screen(pc.video(), screen);
    benchmark::DoNotOptimize(screen.pixels.data());
  }
}
BENCHMARK_CAPTURE(BM_Compose, mode13_no_split, 0x3FF);
BENCHMARK_CAPTURE(BM_Compose, mode13_split_at_200, 200);

// A picture of the studio's size given a palette of its own once it is dropped: a photo-like
// picture of some 40,000 colours, around 32 entries a cycle keeps.
void BM_QuantisePicture(benchmark::State& state) {
  std::vector<std::array<u8, 3>> picture;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      picture.push_back({u8(x * 255 / 319), u8(y * 255 / 199), u8((x * 7 + y * 13) ^ (x * y))});
    }
  }
  const std::vector<u8> palette(768, 0);
  authoring::KeptEntries keep;
  for (int i = 96; i < 128; ++i) keep.animated.set(std::size_t(i));
  keep.kept = keep.animated;
  keep.kept.set(0);
  for (auto _ : state) benchmark::DoNotOptimize(authoring::quantise(picture, palette, keep));
  state.SetLabel("320 x 200");
}
BENCHMARK(BM_QuantisePicture)->Unit(benchmark::kMillisecond);

void BM_FrameCrc(benchmark::State& state) {
  std::vector<u8> frame(64000, 7);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(frame));
}
BENCHMARK(BM_FrameCrc);

// A whole headless frame: the show runs until the frame limit; the time is divided per frame. The
// built-in show also on the 8086 core (--cpu 8086), its DOS player on the emulated processor,
// beside the native player.
void BM_HeadlessFrame(benchmark::State& state, bool trace, bool builtin, CoreMaker core) {
  const ShowFile file =
      builtin ? parse_show_file(builtin_show()) : parse_show_file(curve_show().executable());
  constexpr u32 kFrames = 2000;
  for (auto _ : state) {
    SessionOptions options;
    options.frame_limit = kFrames;
    options.core = core;
    if (builtin) {  // as showplayer plays it
      options.program_name = machine::kBuiltinShowName;
      options.fast_paths = !has_errors(validate_show_file(file));
    }
    Session session(file, options);
    std::ostringstream out;
    if (trace) session.set_trace(&out);
    session.run();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_real_time"] = benchmark::Counter(kFrames / machine::kFramesPerSecond,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_HeadlessFrame, without_trace, false, false, make_native_core)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeadlessFrame, with_trace, true, false, make_native_core)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeadlessFrame, builtin_show_without_trace, false, true, make_native_core)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeadlessFrame, builtin_show_with_trace, true, true, make_native_core)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HeadlessFrame, builtin_show_cpu8086_with_trace, true, true, make_cpu8086_core)
    ->Unit(benchmark::kMillisecond);

// The 8086 core's benchmark programs (bench/cpu8086, and the tests' hostile programs), each in the
// code region of the builder's show with no relocations, as flat code.
std::vector<u8> show_with_cpu8086_program(const std::string& name, u8 choice = 0) {
  std::ifstream in(std::string(CPU8086_BENCH_PROGRAMS) + "/" + name + ".bin", std::ios::binary);
  const std::vector<u8> code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (code.empty()) throw std::runtime_error("no 8086 benchmark program " + name);
  ShowBuilder b;
  b.font_pixel(0x1000 - 0x77B, 0, choice);  // image offset 1000h: which case the program runs
  auto exe = b.executable();
  exe[6] = exe[7] = 0;
  std::copy(code.begin(), code.end(), exe.begin() + ShowBuilder::standard_header().size());
  return exe;
}

// --cpu 8086 headless on a program that does one show frame's work a frame (an 8.5 kB block move
// and 8,000 table-driven stores; bench/cpu8086/frame_work.asm), as a multiple of real time.
void BM_Cpu8086HeadlessFrame(benchmark::State& state) {
  const ShowFile file = parse_show_file(show_with_cpu8086_program("frame_work"));
  constexpr u32 kFrames = 700;
  for (auto _ : state) {
    SessionOptions options;
    options.frame_limit = kFrames;
    options.core = make_cpu8086_core;
    Session session(file, options);
    session.run();
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_real_time"] = benchmark::Counter(kFrames / machine::kFramesPerSecond,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Cpu8086HeadlessFrame)->Unit(benchmark::kMillisecond);

// What one showplayer process costs, as the user starts it: CPU time (user and system) and peak
// resident memory, from wait4.
struct ProcessCost {
  double cpu_seconds = 0;
  double peak_mb = 0;
  int status = -1;
};

ProcessCost run_showplayer(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = SHOWPLAYER_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProcessCost cost;
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  cost.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
  return cost;
}

// A show file for showplayer to read, removed at the end.
class ShowOnDisk {
 public:
  explicit ShowOnDisk(const std::vector<u8>& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("showplayer-bench-" + std::to_string(::getpid()) + ".exe")) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~ShowOnDisk() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Programs that never wait for the retrace (tests/cpu8086/runaway.asm): the CPU time and peak
// memory of the whole process until the runaway budget stops it (status 3), by kind of work.
void BM_Cpu8086Runaway(benchmark::State& state, u8 choice) {
  const ShowOnDisk show(show_with_cpu8086_program("runaway", choice));
  ProcessCost cost;
  for (auto _ : state) {
    cost = run_showplayer({"--headless", "--cpu", "8086", show.path()});
    if (cost.status != 3) {
      state.SkipWithError(("showplayer ended with status " + std::to_string(cost.status)).c_str());
      return;
    }
    state.SetIterationTime(cost.cpu_seconds);
  }
  state.counters["peak_MB"] = cost.peak_mb;
}
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, jump_to_itself, 0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, block_moves, 1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, int_80h_into_own_iret, 2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, single_steps_into_own_handler, 3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, int_21h_recursing, 4)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu8086Runaway, rewrites_its_next_instruction, 5)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Code written anew in every frame, 200 new blocks a frame (tests/cpu8086/rewritten.asm), over
// the default 42,000 frames: the whole process's multiple of real time and peak memory.
void BM_Cpu8086RewrittenCode(benchmark::State& state) {
  const ShowOnDisk show(show_with_cpu8086_program("rewritten"));
  constexpr u32 kFrames = machine::kDefaultFrameLimit;
  ProcessCost cost;
  for (auto _ : state) {
    cost = run_showplayer(
        {"--headless", "--cpu", "8086", "--frames", std::to_string(kFrames), show.path()});
    if (cost.status != 0) {
      state.SkipWithError(("showplayer ended with status " + std::to_string(cost.status)).c_str());
      return;
    }
    state.SetIterationTime(cost.cpu_seconds);
  }
  state.counters["peak_MB"] = cost.peak_mb;
  state.counters["x_real_time"] = kFrames / machine::kFramesPerSecond / cost.cpu_seconds;
}
BENCHMARK(BM_Cpu8086RewrittenCode)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Recording a GIF: composition at scale 2, the changed rectangle, the palette and giflib's LZW,
// per recorded frame (every second frame at the default rate), with the emulation around it.
void BM_GifFrame(benchmark::State& state) {
  const ShowFile file = parse_show_file(curve_show().executable());
  const auto path = std::filesystem::temp_directory_path() / "showplayer-bench.gif";
  constexpr u32 kFrames = 400;
  for (auto _ : state) {
    SessionOptions options;
    options.frame_limit = kFrames;
    Session session(file, options);
    RecordRequest request;
    RecordSettings settings;
    settings.path = path;
    request.record = settings;
    RecordingHost recording(request);
    session.add_host(&recording);
    session.run();
    recording.finish();
  }
  std::filesystem::remove(path);
  state.counters["us_per_frame"] = benchmark::Counter(
      kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GifFrame)->Unit(benchmark::kMillisecond);

// A virtual X display of 1280 × 960 for the window's figures, as the window's tests start one
// (Xvfb -displayfd); an empty name when Xvfb is not there.
class XDisplay {
 public:
  XDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x960x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') name_ += c;
    ::close(fds[0]);
    if (!name_.empty()) name_ = ":" + name_;
  }
  ~XDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The window as a user has it: the built-in show in the default 960 × 720 window on an X
// display (Xvfb, where the picture is painted straight into the window's shared memory), per
// frame with the emulation around it. `still`: the same frame again and again, as the end
// screen with --hold or a pause in a script give it. core_share_at_70Hz is the share of a core
// that the show's frame rate would take.
void BM_WindowFrame(benchmark::State& state, bool still) {
  static XDisplay display;
  if (display.name().empty()) {
    state.SkipWithError("Xvfb is not installed (Debian package xvfb)");
    return;
  }
  ::setenv("DISPLAY", display.name().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const ShowFile file = parse_show_file(builtin_show());
  constexpr u32 kFrames = 700;  // ten seconds of the show, from the start
  u32 drawn = 0;
  try {
    WindowHost window(WindowOptions{}, "bench.exe");
    window.set_real_time(false);
    SessionOptions options;
    options.frame_limit = still ? 300 : kFrames;
    options.program_name = machine::kBuiltinShowName;
    options.fast_paths = !has_errors(validate_show_file(file));
    for (auto _ : state) {
      if (still) {
        state.PauseTiming();
        Session session(file, options);  // the picture at frame 299, then shown again and again
        session.add_host(&window);
        session.run();
        state.ResumeTiming();
        const u32 before = window.frames_drawn();
        struct : KeyPort {
          void send(u8) override {}
        } keys;
        for (u32 n = 0; n < kFrames; ++n) window.present({300 + n, session.pc().video()}, keys);
        drawn += window.frames_drawn() - before;
      } else {
        const u32 before = window.frames_drawn();
        Session session(file, options);
        session.add_host(&window);
        session.run();
        drawn += window.frames_drawn() - before;
      }
    }
    state.counters["drawn_per_frame"] = benchmark::Counter(
        static_cast<double>(drawn) / (static_cast<double>(state.iterations()) * kFrames));
    state.counters["window_width"] = window.layout().shown.width;
    state.counters["gpu"] = window.gpu_drawing() ? 1 : 0;
  } catch (const WindowError& e) {
    state.SkipWithError(e.what());
    return;
  }
  state.counters["us_per_frame"] = benchmark::Counter(
      kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.counters["core_share_at_70Hz"] = benchmark::Counter(
      kFrames / machine::kFramesPerSecond,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_WindowFrame, changing_picture, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowFrame, still_picture, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp

BENCHMARK_MAIN();
