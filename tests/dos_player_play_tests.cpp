// The DOS player plays every valid show as the native player does: the conformance shows rebuilt
// by showtool with the DOS player in their code region, the example shows, the built-in show and
// random valid shows from the builder, each run on the 8086 core under several key lists, give
// the native trace line for line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/show_project.h"
#include "builtin/builtin_show.h"
#include "cpu8086/cpu8086_core.h"
#include "dos/dos_player.h"
#include "show/builder.h"
#include "show/effects.h"
#include "show/script_code.h"
#include "show/show_file.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/test_names.h"
#include "tools/showtool/png_io.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

std::vector<u8> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
  const auto bytes = read(path);
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// extract, then build without the code and header of the original: showtool writes its own.
std::vector<u8> rebuilt_with_dos_player(const std::vector<u8>& executable) {
  std::map<std::string, std::vector<u8>> files;
  for (auto& [name, bytes] :
       authoring::extract_project(parse_show_file(executable), showtool::libpng_codec()).files) {
    files[name] = bytes;
  }
  files.erase("code.bin");
  files.erase("header.bin");
  std::string toml(files[authoring::kProjectFile].begin(), files[authoring::kProjectFile].end());
  for (const std::string line : {"code = \"code.bin\"\n", "header = \"header.bin\"\n"}) {
    if (const auto at = toml.find(line); at != std::string::npos) toml.erase(at, line.size());
  }
  files[authoring::kProjectFile].assign(toml.begin(), toml.end());
  return authoring::build_project(
             [&](const std::string& name, std::size_t, const char*) {
               const auto it = files.find(name);
               if (it == files.end()) throw authoring::ProjectError(name + ": no such file");
               return it->second;
             },
             showtool::libpng_codec(), nullptr)
      .executable;
}

bool carries_dos_player(const std::vector<u8>& executable) {
  const ShowFile file = parse_show_file(executable);
  const auto code = dos_player::code();
  return file.header_bytes ==
             std::vector<u8>(dos_player::header().begin(), dos_player::header().end()) &&
         std::equal(code.begin(), code.end(), file.image.begin());
}

// The first line where the two traces differ, or "" when they are the same.
std::string first_difference(const std::string& native, const std::string& cpu) {
  std::istringstream a(native), b(cpu);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool more_a = bool(std::getline(a, la));
    const bool more_b = bool(std::getline(b, lb));
    if (!more_a && !more_b) return "";
    if (la != lb || more_a != more_b) {
      return "line " + std::to_string(n) + ":\n  native: " + (more_a ? la : "(end)") +
             "\n  8086:   " + (more_b ? lb : "(end)");
    }
  }
}

void expect_same_traces(const std::vector<u8>& exe, const std::string& keys, u32 frames,
                        const std::string& label, const std::string& name = "TEST") {
  const auto native = test::run_headless(exe, keys, frames, name, make_native_core);
  const auto cpu = test::run_headless(exe, keys, frames, name, make_cpu8086_core);
  EXPECT_EQ(native.result.end, cpu.result.end) << label;
  EXPECT_EQ(first_difference(native.trace, cpu.trace), "") << label << " --keys " << keys;
  EXPECT_EQ(native.standard_output, cpu.standard_output) << label;
}

// Key lists for any show: none; typed before the start; keys the filter drops (letters, a
// modifier, releases of the pass keys, E0 and Pause bytes) and then two pass keys in one frame;
// keys during the lead-in and during the closing; a pass key during the opening; keys during a
// closing that follows a lead-in and an opening.
struct KeyList {
  const char* name;
  const char* keys;
  u32 frames;
};
const KeyList kKeyLists[] = {
    {"none", "", 450},
    {"pre-typed", "pre:esc,pre:a", 300},
    {"filtered",
     "20:a,21:+lshift,22:-lshift,23:-esc,24:up,25:pause,26:x1d,27:space,"
     "28:-kp-plus,300:+kp-plus,300:+kp-minus",
     900},
    {"lead-in-and-closing", "3:b,240:esc,241:c,250:d,290:kp-plus", 1000},
    {"opening", "70:kp-minus,71:kp-minus", 900},
    {"closing", "150:esc,151:a,160:b,170:kp-minus", 1200},
};

// --- the conformance shows, rebuilt

std::vector<std::string> conformance_names() {
  std::vector<std::string> names;
  if (!fs::exists(CONFORMANCE_DIR)) return names;
  for (const auto& entry : fs::directory_iterator(CONFORMANCE_DIR)) {
    if (entry.path().extension() != ".exe") continue;
    const std::string name = entry.path().stem().string();
    if (read_text(fs::path(CONFORMANCE_DIR) / (name + ".status")) == "0") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "--frames N --keys LIST" of a case.
void parse_args(const std::string& args, u32& frames, std::string& keys) {
  std::istringstream in(args);
  for (std::string word; in >> word;) {
    if (word == "--frames") in >> frames;
    if (word == "--keys") in >> keys;
  }
}

class DosPlayerConformance : public testing::TestWithParam<std::string> {};

TEST_P(DosPlayerConformance, RebuiltPlaysAsNatively) {
  const fs::path dir = CONFORMANCE_DIR;
  const auto exe = rebuilt_with_dos_player(read(dir / (GetParam() + ".exe")));
  ASSERT_TRUE(carries_dos_player(exe));
  u32 frames = 42000;
  std::string keys;
  parse_args(read_text(dir / (GetParam() + ".args")), frames, keys);
  // The case's own keys give the case's own trace, as the conformance suite has it, with the
  // prompt's name as DOS shows it.
  std::string name = GetParam().substr(0, 8);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto cpu = test::run_headless(exe, keys, frames, name, make_cpu8086_core);
  EXPECT_EQ(first_difference(read_text(dir / (GetParam() + ".trace")) + "\n", cpu.trace), "");
  for (const KeyList& k : kKeyLists) expect_same_traces(exe, k.keys, k.frames, k.name, name);
}

INSTANTIATE_TEST_SUITE_P(Cases, DosPlayerConformance, testing::ValuesIn(conformance_names()),
                         [](const auto& info) { return test::test_name(info.param); });
// Without cases (a folder given by -DSHOWPLAYER_CONFORMANCE_DIR that is empty),
// ConformanceSuite.IsThere says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DosPlayerConformance);

// --- the example shows and the built-in show, as the build made them

class DosPlayerExamples : public testing::TestWithParam<std::string> {};

TEST_P(DosPlayerExamples, PlayAsNatively) {
  const auto exe = GetParam() == "builtin"
                       ? std::vector<u8>(builtin_show().begin(), builtin_show().end())
                       : read(fs::path(EXAMPLES_BUILD_DIR) / (GetParam() + ".exe"));
  ASSERT_TRUE(carries_dos_player(exe)) << GetParam();
  for (const KeyList& k : kKeyLists) expect_same_traces(exe, k.keys, k.frames, k.name);
}

INSTANTIATE_TEST_SUITE_P(Shows, DosPlayerExamples,
                         testing::Values("builtin", "demo", "tiles", "slides", "straight"),
                         [](const auto& info) { return std::string(info.param); });

// --- shows at the edges of the effects, each ended by a key typed before the start

struct EdgeShow {
  const char* name;
  std::function<void(ShowBuilder&)> make;
};

void PrintTo(const EdgeShow& show, std::ostream* os) {
  *os << show.name;
}

std::vector<u8> every_tile() {
  std::vector<u8> tiles;
  for (int t = 0; t < 160; ++t) tiles.push_back(u8((t * 7 % 10) << 4 | (t * 3 % 16)));
  return tiles;
}

const EdgeShow kEdgeShows[] = {
    {"slides_400_and_1", [](ShowBuilder& b) { b.effects(1, 4, 4).slide_steps(400, 1); }},
    {"closing_slide_401", [](ShowBuilder& b) { b.effects(1, 4, 4).slide_steps(1, 401); }},
    {"closing_slide_130", [](ShowBuilder& b) { b.effects(1, 1, 4).slide_steps(8, 130); }},
    {"fades_of_256_steps", [](ShowBuilder& b) { b.effects(2, 2, 2).fade_steps(0, 0); }},
    {"fades_cut_short", [](ShowBuilder& b) { b.effects(2, 2, 2).fade_steps(20, 5); }},
    {"every_tile",
     [](ShowBuilder& b) {
       b.effects(1, 3, 3).tile_order_in(every_tile()).tile_order_out(every_tile());
     }},
    {"unlisted_codes", [](ShowBuilder& b) { b.effects(0, 7, 255); }},
    {"twenty_cycles",
     [](ShowBuilder& b) {
       std::vector<u8> s;
       for (int i = 0; i < 20; ++i) s.insert(s.end(), {0xFA, u8(i * 12), u8(i * 12 + 11), u8(i)});
       s.insert(s.end(), {'A', 'B', 0xFD, 0, 255, 1, 0xFD, 254, 255, 255, 'C'});
       for (int i = 0; i < 20; ++i) s.push_back(i % 2 ? 0xFB : 0xFC);
       s.insert(s.end(), {'D', 0xE7});
       b.script(s);
     }},
    {"pause_at_speed_0",
     [](ShowBuilder& b) {
       b.scroll_speed(0).glyph_size(255, 3).script(
           std::vector<u8>{0xF2, 0xF2, 'A', 'B', 0xF3, 0xF3, 'C', 'D', 0xF2, 'E', 0xE7});
     }},
};

class DosPlayerEdgeShows : public testing::TestWithParam<EdgeShow> {};

TEST_P(DosPlayerEdgeShows, PlayAsNatively) {
  ShowBuilder b;
  b.picture_palette(std::vector<u8>(768, 33));
  GetParam().make(b);
  const auto exe = b.executable();
  ASSERT_FALSE(has_errors(validate_show_file(parse_show_file(exe))));
  expect_same_traces(exe, "pre:esc", 2000, GetParam().name);
  expect_same_traces(exe, "500:esc,505:a", 2000, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Shows, DosPlayerEdgeShows, testing::ValuesIn(kEdgeShows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- past the scroller's limits, played anyway

// A scroll_speed that grows past used_size: the DOS program's block move then runs across the
// whole data segment, and the show's fields are whatever it leaves. The DOS player keeps the used
// part as a ring while the speed is within it, so its buffer is laid out otherwise until then,
// and turns the ring back before such a move: after the move the data segment is the native one.
TEST(DosPlayerBeyondTheLimits, ASpeedPastTheUsedSizeMovesTheDataSegmentAsNatively) {
  ShowBuilder b;
  std::vector<u8> sheet(64000);
  for (std::size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<u8>(i * 7 + i / 320);
  b.font_sheet(sheet).glyph_size(2, 2).scroll_speed(1);
  b.path(std::vector<u16>{20000, 20001, 20002, 20003, 20004});
  b.glyph_offset('A', 100).glyph_offset('B', 2000).glyph_offset('C', 30000);
  std::vector<u8> script = {'A', 'B', 'C', 'A', 'B'};
  script.insert(script.end(), 14, 0xF2);  // speed 15 in frame 5, past used_size 14
  script.insert(script.end(), {'C', 'A', 'B', 0xE7});
  b.script(script);
  const ShowFile file = parse_show_file(b.executable());
  ASSERT_TRUE(has_errors(validate_show_file(file)));
  struct Run {
    std::string trace;
    std::vector<u8> data_segment;
  };
  auto run = [&](CoreMaker core, u32 frames) {
    SessionOptions options;
    options.core = core;
    options.frame_limit = frames;
    options.fast_paths = false;
    Session session(file, std::move(options));
    std::ostringstream trace;
    session.set_trace(&trace);
    session.run();
    const u8* data = session.pc().memory().at(ShowImage::kDataSegment, 0);
    return Run{trace.str(), std::vector<u8>(data, data + 0x10000)};
  };
  // Stopped inside the wait of frame 4, the ring has moved on; inside the wait of frame 5, the
  // move has run.
  EXPECT_NE(run(make_native_core, 5).data_segment, run(make_cpu8086_core, 5).data_segment);
  const Run native = run(make_native_core, 6);
  const Run cpu = run(make_cpu8086_core, 6);
  EXPECT_EQ(first_difference(native.trace, cpu.trace), "");
  EXPECT_TRUE(native.data_segment == cpu.data_segment);
}

// --- every effect of the table of effects, each in a show of its own: both players run it

}  // namespace

void PrintTo(const Effect& e, std::ostream* os) {
  *os << selector_info(e.selector).key << " " << int(e.code) << " " << e.key;
}

namespace {

class DosPlayerEffects : public testing::TestWithParam<Effect> {};

TEST_P(DosPlayerEffects, PlaysAsNatively) {
  const Effect& e = GetParam();
  u8 codes[3] = {1, 1, 1};
  codes[static_cast<int>(e.selector)] = e.code;
  ShowBuilder b;
  b.picture_palette(std::vector<u8>(768, 33));
  b.effects(codes[0], codes[1], codes[2]).tile_order_in(every_tile()).tile_order_out(every_tile());
  const auto exe = b.executable();
  ASSERT_FALSE(has_errors(validate_show_file(parse_show_file(exe))));
  expect_same_traces(exe, "pre:esc", 2000, std::string(e.key));
  expect_same_traces(exe, "500:esc", 2000, std::string(e.key));
}

INSTANTIATE_TEST_SUITE_P(Table, DosPlayerEffects,
                         testing::ValuesIn(effects().begin(), effects().end()),
                         [](const auto& info) {
                           return std::string(selector_info(info.param.selector).key) + "_" +
                                  std::string(info.param.key);
                         });

// --- random valid shows

class RandomShow {
 public:
  explicit RandomShow(u32 seed) : rng_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  ShowBuilder make() {
    ShowBuilder b;
    b.effects(u8(pick(0, 3)), u8(pick(0, 5)), u8(pick(0, 5)));
    static constexpr u16 kDivisors[] = {1, 2, 4, 5, 8, 10, 16, 20, 25, 40, 50, 80, 100, 200, 400};
    b.slide_steps(kDivisors[pick(0, 14)], u16(chance(10) ? 32767 : pick(1, 600)));
    b.fade_steps(u8(pick(0, 80)), u8(pick(0, 80)));

    std::vector<u8> pixels(64000), palette(768);
    for (auto& p : pixels) p = u8(pick(0, 255));
    b.picture(pixels);
    for (auto& p : pixels) p = u8(pick(0, 255));
    b.font_sheet(pixels);
    for (auto& c : palette) c = u8(chance(3) ? pick(64, 255) : pick(0, 63));
    b.picture_palette(palette);
    std::vector<u8> tiles(160);
    for (auto& t : tiles) t = u8(pick(0, 0x9F));
    b.tile_order_in(tiles);
    for (auto& t : tiles) t = u8(chance(30) ? 0 : pick(0, 0x9F));
    b.tile_order_out(tiles);
    std::vector<u8> cells(4000);
    for (auto& c : cells) c = u8(pick(0, 255));
    b.end_screen(cells, u16(chance(20) ? pick(0, 4000) : 4000));
    std::string exit;
    static const std::string kExitBytes = "ABC xyz 0123\r\n\t\b\a";
    for (int i = pick(0, 49); i > 0; --i) exit += kExitBytes[std::size_t(pick(0, 17))];
    b.exit_text(exit);

    const int width = pick(1, chance(10) ? 200 : 40);
    const int height = pick(1, 30);
    const int columns = pick(1, std::min(600, 32000 / height - width));
    b.glyph_size(u16(width), u16(height));
    make_path(b, columns, height);
    make_script(b, width, height, columns);
    return b;
  }

 private:
  void make_path(ShowBuilder& b, int columns, int height) {
    static constexpr int kSteps[] = {320, 320, 320, 321, 319, 0, 640, -320};
    std::vector<u16> steps(50, 320);
    int low = 0, high = 0, running = 0;
    for (int r = 0; r < height; ++r) {
      const int step = r == 0 ? pick(0, 2) * 320 : kSteps[pick(0, 7)];
      if (running + step < -6000 || running + step > 30000) continue;
      steps[std::size_t(r)] = u16(step);
      running += step;
      low = std::min(low, running);
      high = std::max(high, running);
    }
    // Keep the rows after height at their default: they are never read.
    b.row_steps(steps);
    const int base_low = -low, base_high = 63999 - high;
    std::vector<u16> path;
    int offset = pick(base_low, base_high);
    for (int c = 0; c < columns; ++c) {
      if (chance(5)) {
        offset = pick(base_low, base_high);
      } else {
        offset += pick(-1, 3) + (chance(20) ? pick(-1, 1) * 320 : 0);
        offset = std::clamp(offset, base_low, base_high);
      }
      path.push_back(u16(offset));
    }
    b.path(path);
  }

  void make_script(ShowBuilder& b, int width, int height, int columns) {
    const int used = (columns + width) * height;
    const int top_speed = std::min({257 - width, used, 9});
    const int start_speed = pick(0, top_speed);
    b.scroll_speed(u16(start_speed));
    // Glyph codes below 50h and above it (the latter go through the control-code comparisons).
    std::vector<u8> codes;
    for (int i = pick(2, 8); i > 0; --i) {
      u8 glyph = 0;
      do glyph = u8(chance(60) ? pick(0x20, 0x4F) : pick(0x50, 0xFF));
      while (!is_glyph_code(glyph));
      codes.push_back(glyph);
      b.glyph_offset(glyph, u16(pick(0, 64000 - (height - 1) * 320 - width)));
    }
    constexpr auto code = [](ScriptCode c) { return static_cast<u8>(c); };
    std::vector<u8> s;
    int speed = start_speed, active = 0;
    auto glyph = [&] { s.push_back(codes[std::size_t(pick(0, int(codes.size()) - 1))]); };
    for (int n = pick(5, 120); n > 0; --n) {
      switch (pick(0, 9)) {
        case 0:
          if (speed < top_speed) {
            s.push_back(code(ScriptCode::SPEED_UP));
            ++speed;
          }
          break;
        case 1:
          if (speed > 0) {
            s.push_back(code(ScriptCode::SLOW_DOWN));
            --speed;
          }
          break;
        case 2:
          if (active < 20) {
            const int first = pick(0, 254);
            s.insert(s.end(), {code(ScriptCode::CYCLE_ADD), u8(first), u8(pick(first + 1, 255)),
                               u8(pick(0, 6))});
            ++active;
          }
          break;
        case 3:
          if (active > 0) {
            s.push_back(code(chance(50) ? ScriptCode::CYCLE_RESTORE : ScriptCode::CYCLE_DROP));
            --active;
          }
          break;
        case 4: {
          const int first = pick(0, 254);
          const int end = pick(first + 1, std::min(255, first + 40));
          s.insert(s.end(), {code(ScriptCode::PALETTE_COPY), u8(first), u8(end),
                             u8(pick(0, 256 - (end - first)))});
          break;
        }
        default:
          glyph();
      }
    }
    glyph();
    // Back to the state of the start, so that every pass of the script stays valid.
    for (; speed < start_speed; ++speed) s.push_back(code(ScriptCode::SPEED_UP));
    for (; speed > start_speed; --speed) s.push_back(code(ScriptCode::SLOW_DOWN));
    for (; active > 0; --active) {
      s.push_back(code(chance(50) ? ScriptCode::CYCLE_RESTORE : ScriptCode::CYCLE_DROP));
    }
    s.push_back(code(ScriptCode::RESTART));
    b.script(s);
  }

  std::mt19937 rng_;
};

std::string random_keys(RandomShow& random, u32 frames) {
  static const char* kKeys[] = {"esc",  "kp-minus", "kp-plus", "a",   "space", "+lshift",
                                "-esc", "up",       "x1c",     "xe0", "pause", "-kp-plus"};
  std::string keys;
  for (int n = random.pick(0, 6); n > 0; --n) {
    const std::string when =
        random.chance(15) ? "pre" : std::to_string(random.pick(0, int(frames) - 1));
    keys += (keys.empty() ? "" : ",") + when + ":" + kKeys[random.pick(0, 11)];
  }
  return keys;
}

class DosPlayerRandomShows : public testing::TestWithParam<u32> {};

TEST_P(DosPlayerRandomShows, PlayAsNatively) {
  RandomShow random(GetParam());
  const auto exe = random.make().executable();
  const auto findings = validate_show_file(parse_show_file(exe));
  ASSERT_FALSE(has_errors(findings)) << findings.front().text();
  for (int run = 0; run < 2; ++run) {
    const u32 frames = u32(random.pick(100, 800));
    expect_same_traces(exe, random_keys(random, frames), frames,
                       "seed " + std::to_string(GetParam()));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DosPlayerRandomShows, testing::Range(u32{1}, u32{33}),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
}  // namespace sp
