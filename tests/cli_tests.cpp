// The showplayer command line: exit statuses, messages, the trace file and standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "show/builder.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

using Result = test::CommandRun;

class Cli : public testing::Test {
 protected:
  fs::path write_show(const std::string& name, const std::vector<u8>& bytes) {
    return dir_.write(name, bytes);
  }
  Result run(const std::string& args) {
    return test::run_command(std::string("'") + SHOWPLAYER_BINARY + "' " + args);
  }

  test::ScratchDir dir_{"cli"};
};

TEST_F(Cli, PlaysAndWritesExactlyTheExitTextToStandardOutput) {
  ShowBuilder b;
  b.exit_text("bye\r\n$");
  const auto show = write_show("bye.exe", b.executable());
  const auto trace = dir_ / "t.trace";
  const auto r =
      run("--headless --keys pre:esc --trace '" + trace.string() + "' '" + show.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bye\r\n");
  EXPECT_EQ(test::read_text(trace).rfind("showplayer-trace 1\nframe 0 mode=13 ", 0), 0u);
  EXPECT_TRUE(fs::exists(trace));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
}

TEST_F(Cli, ARefusedShowGivesStatus3AndCreatesNoTrace) {
  ShowBuilder b;
  b.glyph_size(8, 51);
  const auto show = write_show("bad.exe", b.executable());
  const auto trace = dir_ / "t.trace";
  const auto r = run("--headless --trace '" + trace.string() + "' '" + show.string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("bad.exe: glyph_height is 51; at most 50 (one row step per glyph row)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(trace));
}

TEST_F(Cli, ForcePlaysARefusedShow) {
  ShowBuilder b;
  b.glyph_size(8, 51);
  const auto show = write_show("bad.exe", b.executable());
  const auto r = run("--headless --force --frames 10 --trace - '" + show.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("stop frames=10"), std::string::npos);
}

TEST_F(Cli, NotAShowGivesStatus3) {
  const auto show = write_show("text.exe", {'h', 'e', 'l', 'l', 'o'});
  const auto r = run("--headless '" + show.string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("text.exe: not a show executable"), std::string::npos) << r.err;
}

TEST_F(Cli, StatusesForWrongCommandLinesAndMissingFiles) {
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  for (const std::string wrong : {"--keys 10:nosuchkey", "--frames many", "--no-such-option",
                                  "--end-hold -1", "--record-scale 9 --record x.gif"}) {
    const auto r = run("--headless " + wrong + " '" + show.string() + "'");
    EXPECT_EQ(r.status, 2) << wrong;
    EXPECT_EQ(r.err.rfind("showplayer: ", 0), 0u) << wrong << ": " << r.err;
  }
  const auto missing = run("--headless '" + (dir_ / "missing.exe").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  EXPECT_EQ(
      run("--headless --trace '" + (dir_ / "no/such/dir/t").string() + "' '" + show.string() + "'")
          .status,
      1);
  const auto help = run("--help");
  EXPECT_EQ(help.status, 0);
  // Each placeholder says what goes there.
  for (const char* shown : {"\n  SHOW  ", "--frames N ", "--keys LIST ", "--trace FILE ",
                            "--record FILE ", "--record-scale N ", "N from 1 to 8",
                            "--end-hold SECONDS ", "--aspect 4:3|square ", "in recordings"}) {
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
  }
  for (const char* generic : {" TEXT ", " UINT ", " INT ", " FLOAT "}) {
    EXPECT_EQ(help.out.find(generic), std::string::npos) << generic;
  }
  const auto version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("showplayer"), std::string::npos);
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

TEST_F(Cli, ATraceIntoADeviceWritesIntoIt) {
  // A trace to /dev/null must not rename a temporary file over the device.
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  EXPECT_EQ(run("--headless --frames 3 --trace /dev/null '" + show.string() + "'").status, 0);
  EXPECT_FALSE(fs::is_regular_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace sp
