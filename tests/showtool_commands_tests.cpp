// The commands of showtool on real folders and files: statuses, messages, and that no command
// writes its input or leaves a partial output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dos/dos_player.h"
#include "show/builder.h"
#include "tools/showtool/commands.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

class ShowtoolCommands : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("showtool-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const std::string& name, const std::vector<u8>& bytes) {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  static std::vector<u8> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void append(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
  }
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ShowtoolCommands, ExtractAndBuildOnDisk) {
  const auto original = ShowBuilder().effects(2, 3, 4).executable();
  const fs::path show = write("show.exe", original);
  ASSERT_EQ(extract_command(show.string(), root_ / "project", false, out_, err_), 0) << err_.str();
  EXPECT_EQ(names_in(root_ / "project"),
            (std::vector<std::string>{"endscreen.bin", "endscreen.png", "font.png", "picture.png",
                                      "script.txt", "show.toml"}));
  ASSERT_EQ(build_command(root_ / "project", root_ / "out.exe", "", false, out_, err_), 0)
      << err_.str();
  EXPECT_TRUE(read(root_ / "out.exe") == original);
  EXPECT_TRUE(read(show) == original);
}

TEST_F(ShowtoolCommands, ExtractWritesNoFolderThatIsNotEmptyUnlessForced) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  fs::create_directories(root_ / "busy");
  write("busy/notes.txt", {'h', 'i'});
  EXPECT_EQ(extract_command(show.string(), root_ / "busy", false, out_, err_), 1);
  EXPECT_NE(err_.str().find("busy is not empty; extract writes only into an empty or new folder "
                            "(--force writes into it anyway)"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(names_in(root_ / "busy"), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(extract_command(show.string(), root_ / "busy", true, out_, err_), 0);
  EXPECT_EQ(names_in(root_ / "busy").size(), 7u);
}

TEST_F(ShowtoolCommands, BuildMapsCheckFindingsToTheScriptAndWritesNothing) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  std::string script = "A";
  for (int i = 0; i < 21; ++i) script += "{cycle 1 2 0}";
  write("p/script.txt", std::vector<u8>(script.begin(), script.end()));
  append(root_ / "p/script.txt", "\nB{restart}");
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", "", false, out_, err_), 3);
  EXPECT_NE(err_.str().find((root_ / "p/script.txt").string() +
                            ":1:262: script byte 81: CYCLE_ADD makes a 21st active cycle; at "
                            "most 20 are active at once"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("out.exe: not written; the show would fail check"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  EXPECT_EQ(names_in(root_).size(), 2u) << "no partial file is left";
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", "", true, out_, err_), 0);
  EXPECT_TRUE(fs::exists(root_ / "out.exe"));
}

TEST_F(ShowtoolCommands, ProjectErrorsNameTheFileInTheFolder) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  append(root_ / "p/show.toml", "speed = 3\n");
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", "", false, out_, err_), 3);
  EXPECT_EQ(err_.str().find((root_ / "p/show.toml").string() + ":"), 0u) << err_.str();
  EXPECT_NE(err_.str().find(": unknown key 'speed' in [unread]"), std::string::npos) << err_.str();
}

TEST_F(ShowtoolCommands, NoCommandWritesItsInput) {
  const auto original = ShowBuilder().executable();
  const fs::path show = write("show.exe", original);
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  EXPECT_EQ(build_command(root_ / "p", show, show.string(), false, out_, err_), 1);
  EXPECT_NE(err_.str().find("is an input of the build"), std::string::npos) << err_.str();
  EXPECT_EQ(build_command(root_ / "p", root_ / "p/endscreen.bin", "", false, out_, err_), 1);
  EXPECT_TRUE(read(show) == original);
  EXPECT_EQ(read(root_ / "p/endscreen.bin").size(), 4000u);
}

TEST_F(ShowtoolCommands, CheckPrintsOneLinePerProblemAndFailsWithStatus3) {
  const fs::path good = write("good.exe", ShowBuilder().executable());
  const fs::path bad =
      write("bad.exe", ShowBuilder().glyph_size(8, 0).exit_text(std::string(50, 'x')).executable());
  const fs::path junk = write("junk.exe", {'M', 'Z', 1});
  EXPECT_EQ(check_command({good.string()}, out_, err_), 0);
  EXPECT_EQ(out_.str(), good.string() + ": ok\n");
  out_.str("");
  EXPECT_EQ(check_command({good.string(), bad.string(), junk.string()}, out_, err_), 3);
  EXPECT_EQ(
      out_.str(),
      good.string() + ": ok\n" + bad.string() + ": glyph_height is 0; at least 1\n" + bad.string() +
          ": exit_text has no \"$\" within its 50 bytes; DOS prints up to the first "
          "\"$\"\n" +
          junk.string() + ": cut short: 3 bytes, too short for the executable header (28 bytes)\n");
  out_.str("");
  EXPECT_EQ(check_command({(root_ / "missing.exe").string()}, out_, err_), 1);
}

TEST_F(ShowtoolCommands, InfoDescribesTheShow) {
  ShowBuilder b;
  b.glyph_size(18, 17).script(std::string_view("HI{\xFA\x01\x05\x02!\xFB\xE7"));
  const fs::path show = write("show.exe", b.executable());
  ASSERT_EQ(info_command(show.string(), false, out_, err_), 0);
  const std::string text = out_.str();
  for (const char* part : {"glyphs 18 × 17, 8 columns, speed 2",
                           "path: column tops x 0..7, y 0..0; drawn x 0..7, y 0..16",
                           "  | HI{{{cycle 1 5 2}!{restore}{restart}",
                           "palette codes: {cycle 1 5 2} {restore}", "check: ok"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  out_.str("");
  ASSERT_EQ(info_command(show.string(), true, out_, err_), 0);
  for (const char* part :
       {"\"glyph_width\": 18",
        "\"palette_codes\": [\"{cycle 1 5 2}\", "
        "\"{restore}\"]",
        "\"valid\": true", "\"text\": \"HI{{{cycle 1 5 2}!{restore}{restart}\\u000A\""}) {
    EXPECT_NE(out_.str().find(part), std::string::npos) << part << "\n" << out_.str();
  }
}

// The code region's program by its signature: the DOS player of this showtool, the DOS player
// of another version, all zero, or another program.
TEST_F(ShowtoolCommands, InfoNamesTheProgramOfTheCodeRegion) {
  const std::string current = "showplayer's DOS player " + dos_player::version() + "\n";
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>&)> change;
    std::string text;
    std::string json;
  };
  const std::size_t code = dos_player::kHeaderSize;
  const std::size_t version =
      code + dos_player::kSignatureOffset + dos_player::kSignaturePrefix.size();
  const std::vector<Case> cases = {
      {"ours", [](std::vector<u8>&) {}, current, "\"program\": \"dos-player\""},
      {"another version", [&](std::vector<u8>& exe) { exe[version] = '0'; },
       "showplayer's DOS player 0 (not the one of this showtool", "\"program_version\": \"0\""},
      {"zero",
       [&](std::vector<u8>& exe) {
         std::fill(exe.begin() + code, exe.begin() + code + image::kCodeSize, 0);
       },
       "no program code (all zero)", "\"program\": \"zero\""},
      {"other", [&](std::vector<u8>& exe) { exe[version - 2] = 'x'; }, "another program",
       "\"program\": \"other\""},
  };
  for (const Case& c : cases) {
    auto exe = ShowBuilder().executable();
    c.change(exe);
    const fs::path show = write("show.exe", exe);
    out_.str("");
    ASSERT_EQ(info_command(show.string(), false, out_, err_), 0) << c.name;
    EXPECT_NE(out_.str().find(c.text), std::string::npos) << c.name << "\n" << out_.str();
    out_.str("");
    ASSERT_EQ(info_command(show.string(), true, out_, err_), 0) << c.name;
    EXPECT_NE(out_.str().find(c.json), std::string::npos) << c.name << "\n" << out_.str();
  }
}

}  // namespace
}  // namespace sp::showtool
