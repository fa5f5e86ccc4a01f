// The command lines of showplayer and showtool as a user meets them: every option with a bad
// value is refused in one shape ("--aspect: 1: write 4:3 or square"), the mistakes of the line
// itself are named in words, and --help shows no parser notation.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "show/builder.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

// One case of a walk. The args are shell text, so the shell strips their quotes and '' reaches the
// program as an empty argument. The message is compared as a whole line, and its beginning also
// tells expect_every_option which option the case covers.
struct Mistake {
  std::string args;     // after the program's name
  std::string message;  // the first line of standard error
};

std::string first_line(const std::string& text) {
  // Without a newline find gives npos, and substr then returns the whole text, so a one-line or
  // empty text needs no case of its own.
  return text.substr(0, text.find('\n'));
}

// Quotes a path for the shell, so spaces in it don't split it. The path must hold no single quote
// itself, as that would end the quoting early.
std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

// GoogleTest builds a new fixture object for each test, so the tests share no scratch directory
// object or show path. The cases inside one test do share them.
class CommandLine : public testing::Test {
 protected:
  // ok.exe has to be the one file put here, because expect_refused compares the directory's names
  // with exactly that list after each case.
  void SetUp() override { show_ = quoted(dir_.write("ok.exe", ShowBuilder().executable())); }

  static test::CommandRun showplayer(const std::string& args) {
    // Standard input comes from /dev/null, so a program that goes on to read it meets the end of
    // input at once instead of waiting for a terminal.
    return test::run_command(quoted(SHOWPLAYER_BINARY) + " " + args + " </dev/null");
  }
  static test::CommandRun showtool(const std::string& args) {
    return test::run_command(quoted(SHOWTOOL) + " " + args + " </dev/null");
  }

  // Each mistake: status 2, its message first, and nothing written.
  void expect_refused(const std::vector<Mistake>& mistakes, bool tool) {
    // The checks are EXPECT and not ASSERT, so one wrong message doesn't hide the cases after it.
    // The args are printed with a failure because the loop's line number alone wouldn't tell which
    // case it was.
    for (const auto& m : mistakes) {
      const auto r = tool ? showtool(m.args) : showplayer(m.args);
      EXPECT_EQ(r.status, 2) << m.args << "\n" << r.err;
      EXPECT_EQ(first_line(r.err), m.message) << m.args;
      // Nothing is cleared between cases: a file left behind fails the case that made it and those
      // that follow, so look at the first failure.
      EXPECT_EQ(dir_.names(), std::vector<std::string>{"ok.exe"}) << m.args;
    }
  }

  // The options that `help` (a --help's text) lists, without --help and --version.
  static std::set<std::string> options_in_help(const std::string& help) {
    std::set<std::string> options;
    // An option counts where it opens a line after two spaces, with its short form before it if it
    // has one: "  -o,--output FILE" gives --output, "  --cpu native|8086" gives --cpu. An option
    // named in the middle of a description is not matched. A change to the help's indent or to the
    // "-o," form has to be followed here.
    const std::regex option(R"(\n  (?:-[a-z],)?(--[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      options.insert((*it)[1]);
    }
    // The tables hold no case for these two, so leaving them in the set would fail
    // expect_every_option.
    options.erase("--help");
    options.erase("--version");
    return options;
  }

  // Every option of `help` has a case among `mistakes` (its name starts a message), so that an
  // option added later is walked too.
  static void expect_every_option(const std::string& help, const std::vector<Mistake>& mistakes,
                                  const std::string& program) {
    const auto options = options_in_help(help);
    // With an empty set the loop below would check nothing and pass, for example after a change of
    // help layout that the pattern no longer matches.
    EXPECT_FALSE(options.empty()) << help;
    for (const auto& option : options) {
      // The match is on the message and not on the args, since a case may carry other options as
      // well: "--record-scale 9 --record out.gif" counts for --record-scale alone. rfind from
      // position 0 is a starts-with test, and the ": " after the name keeps --record from being
      // covered by a message about --record-scale.
      const bool walked = std::any_of(mistakes.begin(), mistakes.end(), [&](const Mistake& m) {
        return m.message.rfind(program + ": " + option + ": ", 0) == 0;
      });
      EXPECT_TRUE(walked) << program << " " << option << " has no case with a bad value";
    }
  }

  test::ScratchDir dir_{"command-line"};
  // The path of ok.exe, already in shell quotes. A message shows the bare path, so an expected
  // text has to take the quotes off first.
  std::string show_;
};

TEST_F(CommandLine, EveryOptionOfShowplayerWithABadValueSaysWhatToWrite) {
  // A path without an extension. The cases append .gif or .png after the closing quote and the
  // shell joins the two into one word.
  const std::string out = quoted((dir_ / "out").string());
  // Ends the run after three frames should a bad value be accepted. The --frames cases give the
  // option a second time, and the later value is the one judged.
  const std::string run = "--headless --frames 3 ";
  // The cases for --headless and --terminal go without the run prefix: one tests --headless
  // itself, and the two options exclude each other. A flag gets its bad value with "=", because a
  // separate word after it would be read as the show. Numbers fail in two ways: 4294967296 is one
  // past the top of the range and gets the range alone, while 0x10 is refused for its notation and
  // gets the hint about plain decimal. Likewise 1e1 would be 10, within 0 to 60, but is not
  // written plainly. "--gif-rate full" is a good value, refused because the recording is a .png.
  const std::vector<Mistake> mistakes = {
      {"--headless=maybe " + show_,
       "showplayer: --headless: maybe: takes no value; write "
       "--headless alone"},
      {"--terminal=1 " + show_,
       "showplayer: --terminal: 1: takes no value; write --terminal alone"},
      {run + "--frames 0x10 " + show_,
       "showplayer: --frames: 0x10: write a number from 0 to 4294967295 in plain decimal (digits "
       "0 to 9 only)"},
      {run + "--frames 4294967296 " + show_,
       "showplayer: --frames: 4294967296: write a number from 0 to 4294967295"},
      {run + "--keys 10:nosuchkey " + show_,
       "showplayer: --keys: item '10:nosuchkey': unknown key name 'nosuchkey' (key names are "
       "lower case, as in --help)"},
      {run + "--trace '' " + show_,
       "showplayer: --trace: '': write a file name, or - for "
       "standard error"},
      {run + "--record " + out + ".bmp " + show_,
       "showplayer: --record: " + (dir_ / "out").string() +
           ".bmp: unknown format '.bmp'; name a .png, .gif, .y4m, .mp4, .webm or .mkv file"},
      {run + "--record-scale 9 --record " + out + ".gif " + show_,
       "showplayer: --record-scale: 9: write a number from 1 to 8"},
      {run + "--gif-rate fast --record " + out + ".gif " + show_,
       "showplayer: --gif-rate: fast: write half or full"},
      {run + "--gif-rate full --record " + out + ".png " + show_,
       "showplayer: --gif-rate: applies to a .gif recording only"},
      {run + "--save-keys '' " + show_, "showplayer: --save-keys: '': write a file name"},
      {run + "--end-hold 61 --record " + out + ".gif " + show_,
       "showplayer: --end-hold: 61: write a number of seconds from 0 to 60"},
      {run + "--end-hold 1e1 " + show_,
       "showplayer: --end-hold: 1e1: write a number of seconds from 0 to 60 in plain decimal "
       "(digits 0 to 9, and a point with digits after it for a fraction: 2.5)"},
      {run + "--force=yes " + show_,
       "showplayer: --force: yes: takes no value; write --force "
       "alone"},
      {run + "--name '' " + show_,
       "showplayer: --name: '': write the program's name, as DOS "
       "shows it"},
      {run + "--exit-text 0 " + show_, "showplayer: --exit-text: 0: write dos or utf8"},
      {run + "--cpu 1 " + show_, "showplayer: --cpu: 1: write native or 8086"},
      {run + "--aspect 1 " + show_, "showplayer: --aspect: 1: write 4:3 or square"},
      {run + "--integer-scale=2 " + show_,
       "showplayer: --integer-scale: 2: takes no value; write --integer-scale alone"},
      {run + "--fullscreen=on " + show_,
       "showplayer: --fullscreen: on: takes no value; write --fullscreen alone"},
      {run + "--rate 60 " + show_, "showplayer: --rate: 60: write show or host"},
      {run + "--end-screen utf8 " + show_, "showplayer: --end-screen: utf8: write ansi or none"},
      {run + "--blink=0 " + show_, "showplayer: --blink: 0: takes no value; write --blink alone"},
      {run + "--hold=1 " + show_, "showplayer: --hold: 1: takes no value; write --hold alone"},
  };
  expect_refused(mistakes, false);
  expect_every_option(showplayer("--help").out, mistakes, "showplayer");
}

TEST_F(CommandLine, EveryOptionOfShowtoolWithABadValueSaysWhatToWrite) {
  // This folder is never created. The messages expected for build and preview are still about the
  // option, so a bad value has to be reported ahead of a missing project, and extract and new must
  // not create a folder before they refuse.
  const std::string project = quoted((dir_ / "project").string());
  const std::string font = "font " + quoted(SHOW_FONT) + " ";
  // A valid cell size for the cases about other options, so that the bad value is the one mistake
  // on the line. The --height and --width cases write their own.
  const std::string cell = "--height 10 --width 10 ";
  const std::vector<Mistake> info = {
      {"info --json=1 " + show_, "showtool info: --json: 1: takes no value; write --json alone"}};
  const std::vector<Mistake> check = {
      {"check --strict=1 " + show_,
       "showtool check: --strict: 1: takes no value; write --strict alone"}};
  // The case types -o but the message says --output. The long name is what options_in_help
  // collects, so a message with the short form would leave --output without a case.
  const std::vector<Mistake> sheet = {
      {"sheet " + show_ + " -o ''", "showtool sheet: --output: '': write a file name"}};
  const std::vector<Mistake> extract = {
      {"extract --force=1 " + show_ + " " + project,
       "showtool extract: --force: 1: takes no value; write --force alone"}};
  // The later cases carry "-o x.exe" because build refuses a line without --output, and that would
  // be a second mistake beside the one under test.
  const std::vector<Mistake> build = {
      {"build " + project + " -o ''", "showtool build: --output: '': write a file name"},
      {"build " + project + " -o x.exe --template ''",
       "showtool build: --template: '': write the show executable's file name"},
      {"build " + project + " -o x.exe --force=1",
       "showtool build: --force: 1: takes no value; write --force alone"},
      {"build " + project + " -o x.exe --strict=1",
       "showtool build: --strict: 1: takes no value; write --strict alone"},
      {"build " + project + " -o x.exe --nearest=1",
       "showtool build: --nearest: 1: takes no value; write --nearest alone"},
  };
  // Most numbers lie one step outside their range: 51 for 1 to 50, 0 for 1 to 255, 401 for 1 to
  // 400, 256 for 0 to 255. "200-300" begins inside the colour range and ends outside it. In 'A€'
  // the A is fine, and the message names just the character that fails. "-1" is taken as the value
  // of --background and not as another option, then refused as not being plain digits.
  const std::vector<Mistake> fonts = {
      {font + "-o '' " + cell, "showtool font: --output: '': write a folder's name"},
      {font + "--into '' " + cell, "showtool font: --into: '': write a project folder's name"},
      {font + "-o d --force=1 " + cell,
       "showtool font: --force: 1: takes no value; write --force alone"},
      {font + "-o d --height 51 --width 10",
       "showtool font: --height: 51: write a number from 1 "
       "to 50"},
      {font + "-o d --height 10 --width 0",
       "showtool font: --width: 0: write a number from 1 to "
       "255"},
      {font + "-o d --chars 'A€' " + cell,
       "showtool font: --chars: '€' has no code page 437 "
       "byte"},
      {font + "-o d --size 401 " + cell,
       "showtool font: --size: 401: write a number from 1 to "
       "400"},
      {font + "-o d --colours 200-300 " + cell,
       "showtool font: --colours: 200-300: write a colour index N or a range FIRST-LAST, of "
       "colour indices 0 to 255"},
      {font + "-o d --outline 256 " + cell,
       "showtool font: --outline: 256: write a colour index from 0 to 255"},
      {font + "-o d --outline-width 5 " + cell,
       "showtool font: --outline-width: 5: write a number from 1 to 4"},
      {font + "-o d --background -1 " + cell,
       "showtool font: --background: -1: write a colour index from 0 to 255 in plain decimal "
       "(digits 0 to 9 only)"},
      {font + "-o d --fold-case=1 " + cell,
       "showtool font: --fold-case: 1: takes no value; write --fold-case alone"},
      {font + "-o d --palette '' " + cell,
       "showtool font: --palette: '': write a PNG's file "
       "name"},
  };
  const std::vector<Mistake> preview = {
      {"preview " + project + " --template ''",
       "showtool preview: --template: '': write the show executable's file name"},
      {"preview " + project + " --strict=1",
       "showtool preview: --strict: 1: takes no value; write --strict alone"},
      {"preview " + project + " --nearest=1",
       "showtool preview: --nearest: 1: takes no value; write --nearest alone"},
      {"preview " + project + " --cpu 0", "showtool preview: --cpu: 0: write native or 8086"},
      {"preview " + project + " --aspect 16:9",
       "showtool preview: --aspect: 16:9: write 4:3 or square"},
      {"preview " + project + " --integer-scale=1",
       "showtool preview: --integer-scale: 1: takes no value; write --integer-scale alone"},
      {"preview " + project + " --fullscreen=1",
       "showtool preview: --fullscreen: 1: takes no value; write --fullscreen alone"},
      {"preview " + project + " --rate 60", "showtool preview: --rate: 60: write show or host"},
      {"preview " + project + " --blink=1",
       "showtool preview: --blink: 1: takes no value; write --blink alone"},
  };
  const std::vector<Mistake> new_project = {
      {"new " + project + "-new --from plasma",
       "showtool new: --from: plasma: write demo, tiles, slides or straight"},
      {"new " + project + "-new --force=1",
       "showtool new: --force: 1: takes no value; write --force alone"},
  };
  // The bare command lacks both PICTURE and --into, and the missing argument is the one reported.
  // The second case supplies it and so reaches the message about --into.
  const std::vector<Mistake> picture = {
      {"picture", "showtool picture: PICTURE: missing; write showtool picture [OPTIONS] PICTURE"},
      {"picture x.png", "showtool picture: --into: missing; write --into DIR (a project folder)"},
      {"picture x.png --into ''", "showtool picture: --into: '': write a folder's name"},
      {"picture x.png --into d --force=1",
       "showtool picture: --force: 1: takes no value; write --force alone"},
  };
  const std::vector<Mistake> help = {};  // no option of its own
  // Pointers keep the tables from being copied; they are locals of this test and outlive the list.
  // The name is both the word typed and the end of the message prefix, as in "showtool build:
  // --force: ".
  const std::vector<std::pair<std::string, const std::vector<Mistake>*>> commands = {
      {"info", &info},       {"check", &check}, {"sheet", &sheet},     {"extract", &extract},
      {"build", &build},     {"font", &fonts},  {"picture", &picture}, {"preview", &preview},
      {"new", &new_project}, {"help", &help},
  };
  for (const auto& [command, mistakes] : commands) {
    expect_refused(*mistakes, true);
    // A command with an empty table is skipped, as expect_every_option fails when it finds no
    // options in the help.
    if (!mistakes->empty()) {
      expect_every_option(showtool(command + " --help").out, *mistakes, "showtool " + command);
    }
  }
  // Every command is walked.
  const auto listed = showtool("--help").out;
  // A command is a lower-case word after two spaces with at least two more behind it. Option lines
  // start with a dash and don't match, nor does indented prose with single spaces between its
  // words.
  const std::regex command_line(R"(\n  ([a-z]+)  )");
  for (std::sregex_iterator it(listed.begin(), listed.end(), command_line), end; it != end; ++it) {
    const std::string name = (*it)[1];
    // The check runs from the help to the table: a command newly listed by --help fails here until
    // it has an entry above, even an empty one.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [&](const auto& c) { return c.first == name; }))
        << "showtool " << name << " is not walked";
  }
}

// The mistakes of the line itself: a missing value, an unknown option, a word too many, a
// missing command or argument, two options that exclude each other.
TEST_F(CommandLine, MistakesOfTheLineItselfAreNamedInWords) {
  // The first two cases leave out the show, since a word after --frames or --aspect would be taken
  // as its value. With two shows on the line the second is the one called too many. An empty name
  // is refused as a bad SHOW and not treated as if no show had been given.
  expect_refused(
      {
          {"--headless --frames", "showplayer: --frames: no value; write --frames N"},
          {"--headless --aspect", "showplayer: --aspect: no value; write --aspect 4:3|square"},
          {"--headless --no-such-option " + show_,
           "showplayer: --no-such-option: not an option of showplayer; showplayer --help lists "
           "them"},
          {"--headless " + show_ + " other.exe",
           "showplayer: other.exe: one argument too many; write showplayer [OPTIONS] [SHOW]"},
          {"--headless ''",
           "showplayer: SHOW: '': write the show's file name, or - for standard "
           "input"},
          {"--headless --terminal " + show_,
           "showplayer: --headless: not with --terminal; give one of them"},
      },
      false);
  // A complete font command except for its destination, so the cases below can give both -o and
  // --into, or neither.
  const std::string font = "font " + quoted(SHOW_FONT) + " --height 10 --width 10 ";
  // A misspelling close to a command gets a suggestion, biuld for build and chek for check, while
  // plasma resembles none and gets the list alone. An unknown option after a command points to
  // that command's own help. In the case with two shows, substr drops the first and last character
  // of show_, the quotes meant for the shell, because the program prints the path without them.
  expect_refused(
      {
          {"",
           "showtool: no command; write one of info, check, sheet, extract, build, font, "
           "picture, preview, new or help (showtool --help says what each does)"},
          {"biuld x",
           "showtool: biuld: not a command; did you mean build? (the commands are info, check, "
           "sheet, extract, build, font, picture, preview, new or help)"},
          {"plasma",
           "showtool: plasma: not a command; the commands are info, check, sheet, extract, "
           "build, font, picture, preview, new or help"},
          {"help chek",
           "showtool help: chek: not a command; did you mean check? (the commands are info, "
           "check, sheet, extract, build, font, picture, preview, new or help)"},
          {"new", "showtool new: DIR: missing; write showtool new [OPTIONS] DIR"},
          {"--frobnicate",
           "showtool: --frobnicate: not an option of showtool; showtool --help "
           "lists them"},
          {"info", "showtool info: SHOW: missing; write showtool info [OPTIONS] SHOW"},
          {"info " + show_ + " " + show_,
           "showtool info: " + show_.substr(1, show_.size() - 2) +
               ": one argument too many; write showtool info [OPTIONS] SHOW"},
          {"build x", "showtool build: --output: missing; write --output FILE"},
          {"build x -o", "showtool build: --output: no value; write --output FILE"},
          {"extract --to x " + show_,
           "showtool extract: --to: not an option of showtool extract; showtool extract --help "
           "lists them"},
          {font + "-o a --into b", "showtool font: --output: not with --into; give one of them"},
          {font,
           "showtool font: --output: missing; write -o DIR (a folder for font.png and "
           "glyphs.toml) or --into DIR (a project folder)"},
      },
      true);
}

// An option given twice takes the later value, as a shell alias's gives way to the one typed
// after it; --keys lists go together.
TEST_F(CommandLine, AnOptionGivenTwiceTakesTheLaterValueAndKeyListsGoTogether) {
  // "--trace -" sends the trace to standard error, which is why the result is looked for in err.
  const auto twice = showplayer("--headless --frames 2 --frames 3 --trace - " + show_);
  EXPECT_EQ(twice.status, 0) << twice.err;
  // The newlines on both sides pin the whole line, so "stop frames=30" would not pass for 3.
  EXPECT_NE(twice.err.find("\nstop frames=3\n"), std::string::npos) << twice.err;
  // The second key stays in the BIOS buffer, which the trace's end line shows.
  const auto trace = [&](const std::string& keys) {
    // The whole trace is returned and compared as text, which relies on two runs with the same
    // keys writing the same trace.
    const auto r = showplayer("--headless --frames 50 --trace - " + keys + " " + show_);
    EXPECT_EQ(r.status, 0) << keys << "\n" << r.err;
    return r.err;
  };
  // Equal to the comma list means both keys arrived. Had the second --keys replaced the first, the
  // trace would be that of kp-minus alone; the last check shows that the two traces differ, so the
  // equality above it can tell the cases apart.
  const auto together = trace("--keys 10:esc --keys 10:kp-minus");
  EXPECT_EQ(together, trace("--keys 10:esc,10:kp-minus"));
  EXPECT_NE(together, trace("--keys 10:kp-minus"));
}

// --help in the user's words: placeholders and choices, no parser notation.
TEST_F(CommandLine, HelpShowsNoParserNotation) {
  // The order matters: the checks at the end take showplayer's help as helps[0] and showtool's as
  // helps[1], and the commands' helps are appended after them.
  std::vector<std::string> helps = {showplayer("--help").out, showtool("--help").out};
  for (const char* command :
       {"info", "check", "sheet", "extract", "build", "font", "picture", "preview"}) {
    helps.push_back(showtool(std::string(command) + " --help").out);
  }
  for (const auto& help : helps) {
    // An empty text contains no notation and would pass each search below, so the test stops here
    // instead.
    ASSERT_FALSE(help.empty());
    // The search is case-sensitive, and the space in front of words such as " INT" and " TEXT"
    // keeps them from matching the tail of a longer word.
    for (const char* notation :
         {"ENUM", "->", "{", " OR ", "REQUIRED", "Excludes", "Needs:", " TEXT", " UINT", " INT",
          " FLOAT", "Positionals", "SUBCOMMAND", "Subcommands"}) {
      EXPECT_EQ(help.find(notation), std::string::npos) << notation << " in\n" << help;
    }
  }
  // The space after the last choice closes the list: a third value added to --cpu would fail here
  // until the expected text is changed too.
  EXPECT_NE(helps[0].find("\n  --cpu native|8086 "), std::string::npos) << helps[0];
  EXPECT_NE(helps[0].find("\n  --exit-text dos|utf8 "), std::string::npos) << helps[0];
  // The wanted heading, alone on its line, in place of the "Subcommands" refused above.
  EXPECT_NE(helps[1].find("\nCommands:\n"), std::string::npos) << helps[1];
}

}  // namespace
}  // namespace sp
