// The showplayer command line: exit statuses, messages, the trace file and standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "show/builder.h"
#include "support/fixtures.h"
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
  // `env`: variables to set for the run, as NAME=VALUE words.
  Result run(const std::string& args, const std::string& env = "") {
    return test::run_command(env + " '" + SHOWPLAYER_BINARY + "' " + args);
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
  // /dev/stdout names the file standard output has open (here a regular file): written in place.
  const auto out = run("--headless --frames 3 --trace /dev/stdout '" + show.string() + "'");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out.rfind("showplayer-trace 1\nframe 0 ", 0), 0u) << out.out;
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// No show is read further than its largest image: a stream that never ends plays like the show
// it begins with, and a read error names the file.
TEST_F(Cli, ShowReadsAreBoundedAndTheirErrorsNameTheFile) {
  const auto zero = run("--headless /dev/zero");
  EXPECT_EQ(zero.status, 3);
  EXPECT_EQ(zero.err, "/dev/zero: not a show executable: it does not start with \"MZ\"\n");

  const auto show = write_show("ok.exe", ShowBuilder().executable());
  const fs::path fifo = dir_ / "endless";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string writer =
      "{ cat '" + show.string() + "'; cat /dev/zero; } >'" + fifo.string() + "' 2>/dev/null &";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  const auto endless = run("--headless --frames 3 --trace - '" + fifo.string() + "'");
  EXPECT_EQ(endless.status, 0) << endless.err;
  EXPECT_NE(endless.err.find("stop frames=3"), std::string::npos) << endless.err;

  const auto mem = run("--headless /proc/self/mem");
  EXPECT_EQ(mem.status, 1);
  EXPECT_EQ(mem.err, "showplayer: cannot read /proc/self/mem: Input/output error\n");
  EXPECT_NE(run("--help").out.find("a FIFO waits for its writer"), std::string::npos);
}

// "-" reads the show from standard input, as the DOS program SHOW, through the same bound as a
// file: what follows the largest image stays unread, and messages name standard input.
TEST_F(Cli, ADashReadsTheShowFromStandardInputWithTheBoundOfAFile) {
  ShowBuilder b;
  b.exit_text("bye\r\n$");
  const auto bytes = b.executable();
  const auto show = write_show("bye.exe", bytes);
  const long header = (bytes[8] | bytes[9] << 8) * 16L;
  const std::string play = "--headless --keys 30:esc --trace - ";
  const auto file = run(play + "--name SHOW '" + show.string() + "'");
  const auto piped = run(play + "- < '" + show.string() + "'");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "bye\r\n");
  EXPECT_EQ(piped.err, file.err) << "the same trace";

  // A stream much longer than a show: the player reads its header and largest image (with one
  // byte more to see it goes on), and the rest is still there for the next reader.
  const auto long_input = dir_ / "long";
  ASSERT_EQ(std::system(("{ cat '" + show.string() + "'; head -c 2000000 /dev/zero; } >'" +
                         long_input.string() + "'")
                            .c_str()),
            0);
  const auto bounded =
      test::run_command("{ '" + std::string(SHOWPLAYER_BINARY) + "' " + play +
                        "- >/dev/null 2>&1; wc -c; } < '" + long_input.string() + "'");
  const long total = static_cast<long>(fs::file_size(long_input));
  const long read = total - std::stol(bounded.out);
  EXPECT_EQ(read, header + 589824 + 1) << "the header, the largest image and one byte";
  const auto endless = run(play + "- < /dev/zero");
  EXPECT_EQ(endless.status, 3);
  EXPECT_EQ(endless.err, "standard input: not a show executable: it does not start with \"MZ\"\n");
}

TEST_F(Cli, NumbersArePlainDecimal) {
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  const auto ten = run("--headless --frames 010 --trace - '" + show.string() + "'");
  EXPECT_EQ(ten.status, 0) << ten.err;
  EXPECT_NE(ten.err.find("\nstop frames=10\n"), std::string::npos) << ten.err;
  for (const char* value : {"0x10", "''", "+5", "-1", "' 7'", "1e3"}) {
    const auto r = run("--headless --frames " + std::string(value) + " '" + show.string() + "'");
    EXPECT_EQ(r.status, 2) << value;
    std::string shown = value;
    if (shown != "''" && shown != "' 7'") std::erase(shown, '\'');
    EXPECT_NE(r.err.find("--frames: " + shown +
                         ": write a number from 0 to 4294967295 in plain "
                         "decimal (digits 0 to 9 only)"),
              std::string::npos)
        << r.err;
  }
}

// Outputs are checked against the show and each other before anything runs: the same file by
// identity (a hard link, a symbolic link, another spelling of the path) is refused.
TEST_F(Cli, AnOutputOntoTheShowOrAnotherOutputIsRefused) {
  const auto show = write_show("v.exe", ShowBuilder().executable());
  const auto original = test::read_text(show);
  ASSERT_EQ(::link(show.c_str(), (dir_ / "hard.exe").c_str()), 0);
  fs::create_symlink(show, dir_ / "soft.exe");
  const std::string d = dir_.path().string();
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--trace '" + show.string() + "'", "--trace " + show.string() + ": that is the show itself"},
      {"--trace '" + d + "/hard.exe'", "--trace " + d + "/hard.exe: that is the show itself"},
      {"--trace '" + d + "/soft.exe'", "--trace " + d + "/soft.exe: that is the show itself"},
      {"--record '" + d + "/soft.exe.png' --trace '" + d + "/./soft.exe.png'",
       "--trace and --record name the same file (" + d + "/./soft.exe.png)"},
      {"--trace '" + d + "/x' --save-keys '" + d + "/x'",
       "--trace and --save-keys name the same file (" + d + "/x)"},
      {"--trace '" + d + "/s.y4m' --record '" + d + "/s.y4m'",
       "--trace and --record name the same file (" + d + "/s.y4m)"},
  };
  for (const auto& c : cases) {
    const auto r = run("--headless --frames 3 " + c.args + " '" + show.string() + "'");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "showplayer: " + c.message + "\n") << c.args;
  }
  EXPECT_EQ(test::read_text(show), original);
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_FALSE(fs::exists(dir_ / "s.y4m"));
  // A device may take more than one output.
  EXPECT_EQ(
      run("--headless --frames 3 --trace /dev/null --save-keys /dev/null '" + show.string() + "'")
          .status,
      0);
}

// One rule for every output: a symbolic link is written through, and a replaced file keeps its
// permissions.
TEST_F(Cli, AnOutputIsWrittenThroughASymlinkAndKeepsItsMode) {
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  for (const std::string name : {"t.trace", "r.gif", "k.keys"}) {
    std::ofstream(dir_ / ("real-" + name)) << "old\n";
    fs::permissions(dir_ / ("real-" + name), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real-" + name, dir_ / name);
  }
  const auto r = run("--headless --frames 3 --trace '" + (dir_ / "t.trace").string() +
                     "' --record '" + (dir_ / "r.gif").string() + "' --save-keys '" +
                     (dir_ / "k.keys").string() + "' '" + show.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string name : {"t.trace", "r.gif", "k.keys"}) {
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
    EXPECT_NE(test::read_text(dir_ / ("real-" + name)), "old\n") << name;
    EXPECT_EQ(fs::status(dir_ / ("real-" + name)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
}

// A write to standard output or standard error that fails is a failure of the run (status 1),
// never reported as success.
TEST_F(Cli, FailedWritesToTheStandardStreamsAreStatus1) {
  const auto show = write_show("ok.exe", ShowBuilder().exit_text("bye$").executable());
  const std::string player = std::string("'") + SHOWPLAYER_BINARY + "' ";
  const auto out = test::run_command("{ " + player + "--headless --keys pre:esc '" + show.string() +
                                     "' >/dev/full; }");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("showplayer: cannot write standard output"), std::string::npos) << out.err;
  const auto trace = test::run_command("{ " + player + "--headless --frames 3 --trace - '" +
                                       show.string() + "' 2>/dev/full; }");
  EXPECT_EQ(trace.status, 1);
  EXPECT_EQ(test::run_command("{ " + player + "--help >/dev/full; }").status, 1);
  EXPECT_EQ(run("--headless --keys pre:esc '" + show.string() + "'").status, 0);
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// A show whose code region holds one of the 8086 core's test programs.
std::vector<u8> show_running(const std::string& program, u8 stop_choice = 0) {
  ShowBuilder b;
  b.font_pixel(0x1000 - 0x77B, 0, stop_choice);  // image offset 1000h: stops.asm's choice
  return test::show_with_program(test::cpu8086_program(program), b);
}

TEST_F(Cli, Cpu8086PutsTheProgramsReturnCodeInTheTraceAndEndsWithStatus0) {
  const auto show = write_show("dac.exe", show_running("dac"));
  const auto trace = dir_ / "t.trace";
  const auto r = run("--headless --cpu 8086 --trace '" + trace.string() + "' '" + show.string() +
                     "' --record '" + (dir_ / "last.png").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = test::read_text(trace);
  EXPECT_NE(text.find("\nframe 1 mode=13 "), std::string::npos) << text;
  EXPECT_NE(text.find(" exit=7\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(dir_ / "last.png"));
  // The same show on the native core plays the show's data, not its code.
  const auto native = run("--headless --frames 3 --trace - '" + show.string() + "'");
  EXPECT_EQ(native.status, 0);
  EXPECT_NE(native.err.find("stop frames=3"), std::string::npos);
}

TEST_F(Cli, Cpu8086StopsHostileCodeWithStatus3AndNoTrace) {
  const auto show = write_show("hostile.exe", show_running("stops", 0));
  const auto trace = dir_ / "t.trace";
  const auto r =
      run("--headless --cpu 8086 --trace '" + trace.string() + "' '" + show.string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("hostile.exe: int 21h function 3Dh is not provided at 1000:"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(trace));
}

TEST_F(Cli, Cpu8086RefusesWhatItCannotLoadOrNameAndChecksTheShowAsNatively) {
  auto bytes = show_running("text");
  bytes[0x06] = 60;  // relocation entries past the header
  const auto unloadable = write_show("reloc.exe", bytes);
  const auto r = run("--headless --cpu 8086 '" + unloadable.string() + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("reloc.exe: relocation table: 60 entries"), std::string::npos) << r.err;

  EXPECT_EQ(run("--headless --cpu 386 '" + unloadable.string() + "'").status, 2);

  ShowBuilder b;
  b.glyph_size(8, 51);
  const auto bad = write_show("bad.exe", b.executable());
  EXPECT_EQ(run("--headless --cpu 8086 '" + bad.string() + "'").status, 3);
  // Forced, the show's own code (the builder's DOS player) plays it and prints its exit text.
  const auto forced = run("--headless --cpu 8086 --force --keys pre:esc '" + bad.string() + "'");
  EXPECT_EQ(forced.status, 0) << forced.err;
  std::string exit_text;
  for (int i = 0; i < 23; ++i) exit_text += "\n\r";
  EXPECT_EQ(forced.out, exit_text);
}

TEST_F(Cli, ExitTextIsTheDosBytesUnlessUtf8IsAsked) {
  ShowBuilder b;
  b.exit_text("\x82t\xE9\xCD\r\n$");  // é t é ═ in code page 437 (0xE9 is Θ)
  const auto show = write_show("cp.exe", b.executable());
  EXPECT_EQ(run("--headless --keys pre:esc '" + show.string() + "'").out, "\x82t\xE9\xCD\r\n");
  EXPECT_EQ(run("--headless --keys pre:esc --exit-text utf8 '" + show.string() + "'").out,
            "\xC3\xA9t\xCE\x98\xE2\x95\x90\r\n");
  EXPECT_EQ(run("--headless --exit-text latin1 '" + show.string() + "'").status, 2);
}

TEST_F(Cli, NameIsWhatDosShowsAtStart) {
  // The lead-in fade shows the start screen, C:\>NAME, in frame 0: --name mine plays as
  // MINE.EXE would.
  ShowBuilder b;
  b.effects(2, 0, 0);
  const auto bytes = b.executable();
  const auto first_frame = [&](const std::string& args) {
    const auto trace = dir_ / "t.trace";
    run("--headless --frames 1 --trace '" + trace.string() + "' " + args);
    return test::read_text(trace);
  };
  const auto as_mine = first_frame("'" + write_show("mine.exe", bytes).string() + "'");
  const auto other = write_show("other.exe", bytes).string();
  EXPECT_EQ(first_frame("--name mine '" + other + "'"), as_mine);
  EXPECT_NE(first_frame("'" + other + "'"), as_mine);
}

// A DISPLAY whose server is gone: the player says there is no display, and nothing of the
// libraries it tried (libwayland's "XDG_RUNTIME_DIR is invalid or not set") reaches the user.
TEST_F(Cli, AStaleDisplayGivesOurMessageAloneWithNoLibraryNoise) {
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  int display = 900;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
  // (libdbus, which SDL starts, keeps an allocation to the end that a sanitizer build's leak
  // check would report on standard error too.)
  const auto r = run("--frames 3 '" + show.string() + "' </dev/null",
                     "env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                     "ASAN_OPTIONS=detect_leaks=0 DISPLAY=:" +
                         std::to_string(display));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "showplayer: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset, "
            "or the display cannot be opened); play with --headless\n");
}

TEST_F(Cli, TheUserDefaultsWarnInTheWindowAndTerminalButHeadlessRunsNeverReadThem) {
  fs::create_directories(dir_ / "config/showplayer");
  std::ofstream(dir_ / "config/showplayer/showplayer.toml") << "aspect = \"wide\"\nspeed = 2\n";
  const std::string env = "XDG_CONFIG_HOME='" + (dir_ / "config").string() + "'";
  const auto show = write_show("ok.exe", ShowBuilder().executable());
  const auto headless = run("--headless --frames 3 '" + show.string() + "'", env);
  EXPECT_EQ(headless.status, 0);
  EXPECT_EQ(headless.err, "");
  // A terminal run reads them first (and then finds no terminal here: standard input is a file).
  const auto terminal = run("--terminal --frames 3 '" + show.string() + "' </dev/null", env);
  const std::string file = (dir_ / "config/showplayer/showplayer.toml").string();
  EXPECT_NE(terminal.err.find("showplayer: warning: " + file + ":1: aspect = wide: "),
            std::string::npos)
      << terminal.err;
  EXPECT_NE(terminal.err.find("showplayer: warning: " + file + ":2: 'speed' is not a setting"),
            std::string::npos)
      << terminal.err;
}

}  // namespace
}  // namespace sp
