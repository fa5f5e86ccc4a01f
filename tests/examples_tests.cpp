// The example shows and the built-in show: each passes validation and plays headless to its end
// with a key; the built-in bytes are the build's demo show; a second build from the sources
// gives the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "builtin/builtin_show.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "support/fixtures.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kExamples = {"demo", "tiles", "slides", "straight"};

std::vector<u8> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<u8> example(const std::string& name) {
  return read(fs::path(EXAMPLES_BUILD_DIR) / (name + ".exe"));
}

void expect_plays_to_its_end(const std::vector<u8>& exe, const std::string& label) {
  ASSERT_FALSE(exe.empty()) << label;
  const ShowFile file = parse_show_file(exe);
  const auto findings = validate_show_file(file);
  for (const auto& f : findings) ADD_FAILURE() << label << ": " << f.text();
  // Esc after the opening effects and a stretch of scrolling; every show then closes, puts its
  // end screen up and prints its exit text, which leaves the cursor under it.
  const auto run = test::run_headless(exe, "900:esc", 42000, "DEMO");
  EXPECT_EQ(run.result.end, RunResult::End::kProgramExit) << label;
  EXPECT_EQ(run.result.exit_code, 0) << label;
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back().rfind("end ", 0), 0u) << label << ": " << run.lines.back();
  EXPECT_EQ(test::field_of(run.lines.back(), "cursor"), "23,0") << label;
  EXPECT_EQ(test::field_of(run.lines.back(), "keys"), "0") << label;
  const std::string out(run.standard_output.begin(), run.standard_output.end());
  EXPECT_EQ(out, std::string(22, '\n') + "Thanks for watching!\r\n") << label;
  // The scroller ran: frames of mode 13h differ from one another.
  std::set<std::string> pictures;
  for (const auto& line : test::frame_lines(run)) {
    if (test::field_of(line, "mode") == "13") pictures.insert(test::field_of(line, "vram"));
  }
  EXPECT_GT(pictures.size(), 100u) << label;
}

TEST(Examples, EachPassesCheckAndPlaysToItsEndWithAKey) {
  for (const auto& name : kExamples) expect_plays_to_its_end(example(name), name);
}

TEST(Examples, TheBuiltInShowIsTheDemoAndPlays) {
  const auto builtin = builtin_show();
  EXPECT_EQ(std::vector<u8>(builtin.begin(), builtin.end()), example("demo"));
  expect_plays_to_its_end({builtin.begin(), builtin.end()}, "built-in");
}

TEST(Examples, TheBuiltInShowUsesEveryScriptCommand) {
  const ShowFile file = parse_show_file(builtin_show());
  std::set<u8> codes;
  // Read as the player reads it, each command with its parameter bytes, up to the first RESTART.
  const std::size_t script = image::kDataArea + field::kScript;
  for (std::size_t i = 0; i < std::size_t(kScriptSize); ++i) {
    const u8 b = file.image[script + i];
    codes.insert(b);
    if (b == 0xE7) break;
    if (b == 0xFA || b == 0xFD) i += 3;
  }
  for (u8 code : {0xE7, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD}) {
    EXPECT_TRUE(codes.contains(code)) << std::hex << int(code);
  }
}

// A second build of every example from its sources, by the same tools and steps as the build's,
// in a folder of its own: the same bytes come out.
TEST(Examples, ASecondBuildGivesTheSameBytes) {
  const fs::path root =
      fs::temp_directory_path() / ("showplayer-examples-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const auto& name : kExamples) {
    const fs::path src = fs::path(EXAMPLES_SOURCE_DIR) / name;
    const fs::path dir = root / name;
    fs::create_directories(dir);
    fs::copy_file(src / "script.txt", dir / "script.txt");
    // The font options are shell words, as the build reads them; the comments are left out.
    std::string font_args;
    std::ifstream args(src / "font.args");
    for (std::string line; std::getline(args, line);) {
      if (!line.empty() && line[0] != '#') font_args += " " + line;
    }
    auto quoted = [](const fs::path& p) { return "'" + p.string() + "'"; };
    const fs::path script = root / (name + ".sh");
    std::ofstream(script) << "set -e\n"
                          << quoted(MAKE_SHOW_ART) << " " << name << " " << quoted(SHOW_FONT) << " "
                          << quoted(dir) << "\n"
                          << quoted(SHOWTOOL) << " font " << quoted(SHOW_FONT) << " -o "
                          << quoted(dir) << font_args << " --palette "
                          << quoted(dir / "picture.png") << "\n"
                          << quoted(CMAKE_COMMAND) << " -DTEMPLATE=" << quoted(src / "show.toml.in")
                          << " -DDIR=" << quoted(dir) << " -DOUT=" << quoted(dir / "show.toml")
                          << " -P " << quoted(ASSEMBLE_SCRIPT) << "\n"
                          << quoted(SHOWTOOL) << " build " << quoted(dir) << " -o "
                          << quoted(root / (name + ".exe")) << "\n";
    ASSERT_EQ(std::system(("sh " + quoted(script) + " >/dev/null").c_str()), 0) << name;
    EXPECT_EQ(read(root / (name + ".exe")), example(name)) << name;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace sp
