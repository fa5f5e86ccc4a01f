// The commands of showtool on real folders and files: statuses, messages, and that no command
// writes its input or leaves a partial output.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "dos/dos_player.h"
#include "show/builder.h"
#include "support/scratch_dir.h"
#include "support/test_names.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/png_io.h"

namespace sp::showtool {

using namespace authoring;

namespace {

namespace fs = std::filesystem;

// Runs the extract, build, info, check and sheet commands in-process on files in a scratch folder,
// and judges them by the returned status, the text in out_ and err_ and the files left behind.
// gtest makes a new fixture for each test, so tests share neither files nor streams. Within a test
// both streams keep growing, so a test empties one before it looks at a later command's text
// alone. The statuses expected are 0 for success, 1 where a file or folder cannot be read or
// written as asked, 2 for a build output that is also an input, and 3 for a refused show or
// project. The table-driven tests further down derive from this fixture and edit an extracted
// project.
class ShowtoolCommands : public testing::Test {
 protected:
  // The name is relative to the scratch folder and may go through a subfolder, as in
  // "busy/notes.txt". The full path comes back, ready to hand to a command.
  fs::path write(const std::string& name, const std::vector<u8>& bytes) {
    return scratch_.write(name, bytes);
  }
  static std::vector<u8> read(const fs::path& path) { return test::read_bytes(path); }
  void append(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next command reads it.
    std::ofstream(path, std::ios::app) << text;
  }
  std::vector<std::string> names_in(const fs::path& dir) { return test::names_in(dir); }

  test::ScratchDir scratch_{"showtool"};
  // Initialised from scratch_, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  fs::path root_ = scratch_.path();
  std::ostringstream out_;
  std::ostringstream err_;
};

// The round trip: a show taken apart and rebuilt without an edit must come out with the same
// bytes, and extracting must leave the show itself as it was.
TEST_F(ShowtoolCommands, ExtractAndBuildOnDisk) {
  const auto original = ShowBuilder().effects(2, 3, 4).executable();
  const fs::path show = write("show.exe", original);
  ASSERT_EQ(extract_command(show.string(), root_ / "project", false, out_, err_), 0) << err_.str();
  EXPECT_EQ(names_in(root_ / "project"),
            (std::vector<std::string>{"endscreen.ans", "endscreen.png", "font.png", "palette.gpl",
                                      "picture.png", "script.txt", "show.toml"}));
  ASSERT_EQ(build_command(root_ / "project", root_ / "out.exe", {}, out_, err_), 0) << err_.str();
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
  // The seven extracted files and notes.txt: --force does not empty the folder first.
  EXPECT_EQ(names_in(root_ / "busy").size(), 8u);
}

// extract --force writes every file first and moves them in only when all are written: a file
// that cannot be written, even the last, leaves the folder as it was.
TEST_F(ShowtoolCommands, ExtractForceChangesNothingWhenOneFileCannotBeWritten) {
  const fs::path show = write("show.exe", ShowBuilder().effects(2, 3, 4).executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "order", false, out_, err_), 0);
  // Extract lists the files it wrote after a colon, separated by blanks and ended by a newline.
  // The name after the last blank is taken without that newline: " a.txt show.toml\n" has 17
  // characters and its last blank at 6, so 17 - 6 - 2 = 9 characters are kept, "show.toml".
  const std::string listed = out_.str().substr(out_.str().find(':') + 1);
  const std::string last =
      listed.substr(listed.rfind(' ') + 1, listed.size() - listed.rfind(' ') - 2);
  // Stops the test if the name was not cut out of the message correctly; the rest would then break
  // the wrong file.
  ASSERT_TRUE(fs::exists(root_ / "order" / last)) << last;
  const std::vector<std::string> names = names_in(root_ / "order");
  // Two ways for a write through a link to fail: /dev/full opens but reports no space left when
  // written to, and a file in a folder that does not exist cannot even be created. The link takes
  // the place of the last file listed, so the failure comes after the others could have been
  // replaced.
  for (const std::string& breaker : {std::string("/dev/full"), (root_ / "gone/file").string()}) {
    SCOPED_TRACE(breaker);
    const fs::path dir = root_ / "busy";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& name : names) {
      if (name != last) write("busy/" + name, {'o', 'l', 'd'});
    }
    fs::create_symlink(breaker, dir / last);
    // Emptied on each pass, or the message of the first breaker would satisfy the search made for
    // the second.
    err_.str("");
    EXPECT_EQ(extract_command(show.string(), dir, true, out_, err_), 1);
    EXPECT_NE(err_.str().find("cannot write " + (dir / last).string()), std::string::npos)
        << err_.str();
    EXPECT_EQ(names_in(dir), names) << "no temporary file or folder is left";
    for (const auto& name : names) {
      if (name != last) {
        EXPECT_EQ(read(dir / name), (std::vector<u8>{'o', 'l', 'd'})) << name;
      }
    }
  }
}

TEST_F(ShowtoolCommands, BuildMapsCheckFindingsToTheScriptAndWritesNothing) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  std::string script = "A";
  // Each "{cycle 1 2 0}" is 13 characters and the first begins at column 2, after the A. The 21st
  // therefore begins at 2 + 20 * 13 = 262, the column that the message must name.
  for (int i = 0; i < 21; ++i) script += "{cycle 1 2 0}";
  write("p/script.txt", std::vector<u8>(script.begin(), script.end()));
  append(root_ / "p/script.txt", "\nB{restart}");
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 3);
  EXPECT_NE(err_.str().find((root_ / "p/script.txt").string() +
                            ":1:262: this {cycle} makes a 21st active cycle; at most 20 are "
                            "active at once (a {drop} or {restore} removes the newest)"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("out.exe: not written; the show would fail check"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  // The two names are show.exe and the project folder p.
  EXPECT_EQ(names_in(root_).size(), 2u) << "no partial file is left";
  BuildCommandOptions forced;
  forced.force = true;
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", forced, out_, err_), 0);
  EXPECT_TRUE(fs::exists(root_ / "out.exe"));
}

TEST_F(ShowtoolCommands, ProjectErrorsNameTheFileInTheFolder) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  // A key at the end of a TOML file belongs to the last table opened above it, which is why the
  // message places it in [unread].
  append(root_ / "p/show.toml", "speed = 3\n");
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 3);
  EXPECT_EQ(err_.str().find((root_ / "p/show.toml").string() + ":"), 0u) << err_.str();
  EXPECT_NE(err_.str().find(": unknown key 'speed' in [unread]"), std::string::npos) << err_.str();
}

TEST_F(ShowtoolCommands, NoCommandWritesItsInput) {
  const auto original = ShowBuilder().executable();
  const fs::path show = write("show.exe", original);
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  // An output on an input is a wrong command line (status 2), as for showplayer's outputs.
  EXPECT_EQ(build_command(root_ / "p", show, {show.string()}, out_, err_), 2);
  EXPECT_NE(err_.str().find("is an input of the build"), std::string::npos) << err_.str();
  // Kept from before the build, because the output named next is one of the project's own files
  // and must come through unchanged.
  const auto screen = read(root_ / "p/endscreen.ans");
  EXPECT_EQ(build_command(root_ / "p", root_ / "p/endscreen.ans", {}, out_, err_), 2);
  EXPECT_TRUE(read(show) == original);
  EXPECT_EQ(read(root_ / "p/endscreen.ans"), screen);
}

// info --json prints an object either way: for a file that is no show, its name, status and
// why, besides the message on standard error.
TEST_F(ShowtoolCommands, InfoJsonOfAFileThatIsNoShowIsAnObjectWithTheError) {
  const fs::path junk = write("junk.exe", {'h', 'i'});
  EXPECT_EQ(info_command(junk.string(), true, out_, err_), 3);
  // The whole stream is parsed, so anything printed besides the one object would throw here. For
  // the same reason the stream is emptied before the second file is tried.
  const auto doc = nlohmann::json::parse(out_.str());
  EXPECT_EQ(doc["file"], junk.string());
  EXPECT_EQ(doc["status"], 3);
  EXPECT_EQ(doc["error"], "not a show executable: it does not start with \"MZ\"");
  EXPECT_EQ(err_.str(), junk.string() + ": not a show executable: it does not start with \"MZ\"\n");
  out_.str("");
  EXPECT_EQ(info_command((root_ / "none.exe").string(), true, out_, err_), 1);
  EXPECT_EQ(nlohmann::json::parse(out_.str())["status"], 1);
}

// info, check and sheet take a project folder as they take a show: built in memory, nothing
// written into it; check says each finding at its line of show.toml, as build does.
TEST_F(ShowtoolCommands, InfoCheckAndSheetTakeAProjectFolder) {
  // 'A' gets a glyph cell of its own. Without one, check prints a warning about script byte 0, as
  // the test of standard input shows, and the line expected below would not be ": ok".
  const fs::path show = write("show.exe", ShowBuilder().glyph_offset('A', 8).executable());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  const std::string p = (root_ / "p").string();
  out_.str("");
  EXPECT_EQ(check_command({p}, false, out_, err_), 0);
  EXPECT_EQ(out_.str(), p + ": ok\n");
  out_.str("");
  EXPECT_EQ(info_command(p, false, out_, err_), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind(p + ": 191,", 0), 0u) << out_.str();
  EXPECT_EQ(sheet_command(p, root_ / "sheet.png", out_, err_), 0) << err_.str();
  EXPECT_TRUE(fs::exists(root_ / "sheet.png"));

  auto toml = read(root_ / "p/show.toml");
  std::string text(toml.begin(), toml.end());
  // The 18 characters replaced are the whole line with the newlines on both sides, which keep the
  // search from matching inside a longer key. The value starts at column 16, after "scroll_speed =
  // ". With a glyph width of 8, a speed of 250 adds up to 258, one more than the 257 allowed.
  text.replace(text.find("\nscroll_speed = 2\n"), 18, "\nscroll_speed = 250\n");
  write("p/show.toml", std::vector<u8>(text.begin(), text.end()));
  out_.str("");
  EXPECT_EQ(check_command({p}, false, out_, err_), 3);
  EXPECT_THAT(out_.str(),
              testing::MatchesRegex(".*/p/show\\.toml:[0-9]+:16: scroller\\.scroll_speed "
                                    "is 250; at most 249 with glyph_width 8 .*\n"));
  // A directory iterator gives its entries in no fixed order, so they go into a set before the
  // comparison.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "p")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"endscreen.ans", "endscreen.png", "font.png", "palette.gpl",
                                   "picture.png", "script.txt", "show.toml"}));
}

TEST_F(ShowtoolCommands, CheckPrintsOneLinePerProblemAndFailsWithStatus3) {
  const fs::path good = write("good.exe", ShowBuilder().glyph_offset('A', 8).executable());
  // Two independent faults in one show, so check must print two lines for it. The 50 x's fill the
  // exit text to its end and leave no room for the "$".
  const fs::path bad = write("bad.exe", ShowBuilder()
                                            .glyph_offset('A', 8)
                                            .glyph_size(8, 0)
                                            .exit_text(std::string(50, 'x'))
                                            .executable());
  const fs::path junk = write("junk.exe", {'M', 'Z', 1});
  EXPECT_EQ(check_command({good.string()}, false, out_, err_), 0);
  EXPECT_EQ(out_.str(), good.string() + ": ok\n");
  out_.str("");
  // The good show comes first and the faulty ones after it: check goes on through the list, prints
  // lines for each show in the order given, and the status still tells of the failures.
  EXPECT_EQ(check_command({good.string(), bad.string(), junk.string()}, false, out_, err_), 3);
  EXPECT_EQ(
      out_.str(),
      good.string() + ": ok\n" + bad.string() + ": glyph_height is 0; at least 1\n" + bad.string() +
          ": exit_text has no \"$\" within its 50 bytes; DOS prints up to the first "
          "\"$\"\n" +
          junk.string() + ": cut short: 3 bytes, too short for the executable header (28 bytes)\n");
  out_.str("");
  EXPECT_EQ(check_command({(root_ / "missing.exe").string()}, false, out_, err_), 1);
}

TEST_F(ShowtoolCommands, InfoDescribesTheShow) {
  ShowBuilder b;
  // In the script bytes, 0xFA starts a cycle and takes the three bytes after it (1, 5, 2), 0xFB is
  // a restore and 0xE7 the restart. The "{" is a plain character of the text here, and info prints
  // it doubled to tell it from the start of a command.
  b.glyph_size(18, 17).script(std::string_view("HI{\xFA\x01\x05\x02!\xFB\xE7"));
  // Each character of the text gets an offset of twice its code, 'H' (72) at 144, so none is left
  // without a cell of its own. Such a character would be a warning, and the text expected below
  // says "check: ok".
  for (u8 c : {'H', 'I', '{', '!'}) b.glyph_offset(c, u16(c * 2));
  // 256 colours of three bytes, none of them black. A cycle over colours that are all black would
  // be a warning.
  b.picture_palette(std::vector<u8>(768, 30));
  const fs::path show = write("show.exe", b.executable());
  ASSERT_EQ(info_command(show.string(), false, out_, err_), 0);
  const std::string text = out_.str();
  // The glyphs are 17 rows tall and the columns start at y 0, so the drawn rows end at 16.
  for (const char* part : {"glyphs 18 × 17, 8 columns, speed 2",
                           "path: column tops x 0..7, y 0..0; drawn x 0..7, y 0..16",
                           "  | HI{{{cycle 1 5 2}!{restore}{restart}",
                           "palette codes: {cycle 1 5 2} {restore}", "check: ok"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  out_.str("");
  ASSERT_EQ(info_command(show.string(), true, out_, err_), 0);
  const auto doc = nlohmann::json::parse(out_.str());
  EXPECT_EQ(doc["scroller"]["glyph_width"], 18);
  EXPECT_EQ(doc["script"]["palette_codes"], (nlohmann::json{"{cycle 1 5 2}", "{restore}"}));
  EXPECT_EQ(doc["script"]["items"][0], (nlohmann::json{{"text", "HI{"}}));
  EXPECT_EQ(doc["valid"], true);

  // Code page 437 letters are the letters they are, in the text and in the JSON.
  const fs::path letters = write("letters.exe", ShowBuilder()
                                                    .script(std::string_view("Gr\x81\xE1"
                                                                             "e\xE7"))
                                                    .exit_text("Tsch\x81ss!$")
                                                    .executable());
  out_.str("");
  ASSERT_EQ(info_command(letters.string(), false, out_, err_), 0);
  EXPECT_NE(out_.str().find("  | Grüße{restart}\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("exit text: \"Tschüss!\""), std::string::npos) << out_.str();
  out_.str("");
  ASSERT_EQ(info_command(letters.string(), true, out_, err_), 0);
  const auto letters_doc = nlohmann::json::parse(out_.str());
  EXPECT_EQ(letters_doc["script"]["items"][0], (nlohmann::json{{"text", "Grüße"}}));
}

TEST_F(ShowtoolCommands, InfoJsonIsValidAndStructured) {
  // A file name that is not UTF-8, and a show that fails check.
  const fs::path show =
      write("bad\xFF.exe", ShowBuilder()
                               .glyph_offset('A', 8)
                               .glyph_size(8, 0)
                               .effects(1, 7, 3)
                               .script(std::string_view("HI  \xFA\x01\x05\x02\xE7"))
                               .executable());
  // Info succeeds even for a show that fails check; the failure is told by "valid" and "findings"
  // in the object.
  ASSERT_EQ(info_command(show.string(), true, out_, err_), 0) << err_.str();
  const auto doc = nlohmann::json::parse(out_.str());  // throws on invalid JSON or UTF-8
  EXPECT_EQ(doc["schema"], 1);
  // The byte 0xFF cannot occur in UTF-8, so the name is expected with that byte spelled out as a
  // backslash, an x and two hex digits.
  EXPECT_EQ(doc["file"], (root_ / "bad\\xFF.exe").string());
  EXPECT_EQ(doc["effects"]["opening"],
            (nlohmann::json{{"code", 7}, {"name", "not listed: does nothing"}}));
  EXPECT_EQ(doc["effects"]["closing"]["name"], "clear tile by tile");
  ASSERT_TRUE(doc["effects"]["tile_order_in"].is_array());
  EXPECT_EQ(doc["effects"]["tile_order_in"].size(), 160u);
  // Compared as parsed JSON, so neither spacing nor the order of keys matters. The two blanks at
  // the end of "HI  " must be kept.
  EXPECT_EQ(doc["script"]["items"], nlohmann::json::parse(R"([{"text": "HI  "},
      {"command": "cycle", "first": 1, "end": 5, "delay": 2}, {"command": "restart"}])"));
  EXPECT_EQ(doc["valid"], false);
  const auto& findings = doc["findings"];
  ASSERT_TRUE(findings.is_array());
  EXPECT_EQ(findings[0], (nlohmann::json{{"kind", "error"},
                                         {"text", "glyph_height is 0; at least 1"},
                                         {"field", "glyph_height"},
                                         {"value", "0"},
                                         {"limit", "at least 1"}}));
  // The warning may stand anywhere after the error, so the list is searched instead of relying on
  // a position.
  bool effect_warning = false;
  for (const auto& f : findings)
    effect_warning |= f["field"] == "effects.opening" && f["kind"] == "warning";
  EXPECT_TRUE(effect_warning) << findings.dump(2);
}

TEST_F(ShowtoolCommands, SheetDrawsTheShowOnOnePicture) {
  std::vector<u16> path;
  // A path entry is an offset into a screen 320 pixels wide, y * 320 + x. This path is a level
  // line at y 50 across the full width, from 16,000 to 16,319.
  for (int x = 0; x < 320; ++x) path.push_back(u16(50 * 320 + x));
  const fs::path show =
      write("show.exe", ShowBuilder().path(path).glyph_offset('A', 8).executable());
  ASSERT_EQ(sheet_command(show.string(), root_ / "sheet.png", out_, err_), 0) << err_.str();
  const auto png = read(root_ / "sheet.png");
  ASSERT_GT(png.size(), 24u);
  // PNG stores its numbers high byte first. After the 8-byte signature come the length and the
  // name of the IHDR chunk, 4 bytes each, so the width is at 16 and the height at 20. The size
  // check above covers the last byte read, at 23.
  const auto be32 = [&](std::size_t at) {
    return u32(png[at]) << 24 | u32(png[at + 1]) << 16 | u32(png[at + 2]) << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 1336u);  // IHDR width: four frames of 320 and the margins
  EXPECT_GT(be32(20), 1000u);
  // The path's top row, drawn twice as large over the picture at (16, 36).
  const PngPicture sheet = read_png_picture(png, "sheet.png");
  // Looks at the path's column 10: x is 16 + 2 * 10 = 36 and y is 36 + 2 * 50 = 136. In a sheet
  // 1,336 wide that is pixel 136 * 1,336 + 36 = 181,732.
  const auto& at = sheet.rgb[std::size_t(36 + 2 * 50) * std::size_t(sheet.width) + 16 + 2 * 10];
  EXPECT_EQ(at, (std::array<u8, 3>{0xFF, 0x40, 0xFF}));
  EXPECT_EQ(sheet_command((root_ / "nope.exe").string(), root_ / "s2.png", out_, err_), 1);
  // Sheet refuses to write over its input with status 1, where build answers 2. The comparison
  // below shows that the show was left alone.
  EXPECT_EQ(sheet_command(show.string(), show, out_, err_), 1);
  EXPECT_EQ(read(show), ShowBuilder().path(path).glyph_offset('A', 8).executable());
}

// The code region's program by its signature: the DOS player of this showtool, the DOS player
// of another version, all zero, or another program.
TEST_F(ShowtoolCommands, InfoNamesTheProgramOfTheCodeRegion) {
  // The newline belongs to the expected text: it proves that nothing follows the version, such as
  // the remark about another showtool's player.
  const std::string current = "showplayer's DOS player " + dos_player::version() + "\n";
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>&)> change;
    std::string text;
    std::string json;
  };
  const std::size_t code = dos_player::kHeaderSize;
  // The first byte of the version, which stands right after the fixed prefix of the signature.
  // Changing it leaves a known player of another version, while changing the byte two before it
  // spoils the prefix, and the program is no longer recognised.
  const std::size_t version =
      code + dos_player::kSignatureOffset + dos_player::kSignaturePrefix.size();
  const std::vector<Case> cases = {
      {"ours", [](std::vector<u8>&) {}, current, "\"program\": \"dos-player\""},
      {"another version", [&](std::vector<u8>& exe) { exe[version] = '0'; },
       "showplayer's DOS player 0 (not the one of this showtool", "\"program_version\": \"0\""},
      {"zero",
       [&](std::vector<u8>& exe) {
         // Clears the code region only; the header before it and the rest of the image stay, so
         // the show can still be read.
         std::fill(exe.begin() + code, exe.begin() + code + image::kCodeSize, 0);
       },
       "no program code (all zero)", "\"program\": \"zero\""},
      {"other", [&](std::vector<u8>& exe) { exe[version - 2] = 'x'; }, "another program",
       "\"program\": \"other\""},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because a change is made in place and would otherwise carry over
    // to the next one.
    auto exe = ShowBuilder().executable();
    c.change(exe);
    const fs::path show = write("show.exe", exe);
    out_.str("");
    ASSERT_EQ(info_command(show.string(), false, out_, err_), 0) << c.name;
    EXPECT_NE(out_.str().find(c.text), std::string::npos) << c.name << "\n" << out_.str();
    out_.str("");
    ASSERT_EQ(info_command(show.string(), true, out_, err_), 0) << c.name;
    // The JSON is searched as text, so the expected parts hold the blank after the colon that the
    // JSON library writes when it indents.
    EXPECT_NE(out_.str().find(c.json), std::string::npos) << c.name << "\n" << out_.str();
  }
}

// Standard input stands for `path` while it lives.
class StandardInputFrom {
 public:
  // Keeps a duplicate of the present standard input, then puts the opened file in its place. The
  // descriptor from open can be closed at once, since descriptor 0 then refers to the same open
  // file.
  explicit StandardInputFrom(const fs::path& path) : saved_(::dup(STDIN_FILENO)) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  // A copy would restore standard input a second time and close the same saved descriptor twice,
  // so copying is ruled out.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  // dup2 first closes the file standing in as descriptor 0 and puts the former input back; only
  // then is the duplicate no longer needed. The tests rely on this at the end of each inner block,
  // before the next file is put in place.
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  // The duplicate of the former standard input, owned by this object until it is destroyed.
  int saved_;
};

// "-" reads the show from standard input, through the same bound as a file, and messages name
// standard input.
TEST_F(ShowtoolCommands, ADashReadsTheShowFromStandardInput) {
  const fs::path show = write("show.exe", ShowBuilder().executable());
  std::vector<u8> longer = read(show);
  // The added zeros take the file to 2,191,358 bytes, well past the 590,048 that can be used (a
  // header of 224 and an image of 589,824).
  longer.resize(longer.size() + 2000000);
  const fs::path long_show = write("long.exe", longer);
  {
    StandardInputFrom in(long_show);
    EXPECT_EQ(info_command("-", false, out_, err_), 0) << err_.str();
    EXPECT_EQ(out_.str().rfind("standard input: more than 590,048 bytes; image 589,824 bytes", 0),
              0u)
        << out_.str();
    EXPECT_NE(out_.str().find("the file goes on past the 589,824 bytes of image"),
              std::string::npos);
    // Moving by 0 from the current position returns how far descriptor 0 has been read. The one
    // byte past the limit is what tells a file that goes on from one that ends there. This must be
    // asked before the block ends and the former input returns.
    EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 590048 + 1) << "the rest is not read";
  }
  {
    StandardInputFrom in(show);
    out_.str("");
    // A warning alone leaves the status at 0, because the strict argument is false.
    EXPECT_EQ(check_command({"-"}, false, out_, err_), 0);
    EXPECT_EQ(out_.str().rfind("standard input: warning: script byte 0: ", 0), 0u) << out_.str();
  }
  {
    StandardInputFrom in(show);
    out_.str("");
    ASSERT_EQ(extract_command("-", root_ / "project", false, out_, err_), 0) << err_.str();
    EXPECT_EQ(out_.str().rfind("extracted standard input into ", 0), 0u) << out_.str();
  }
  {
    // An input with no bytes at all is refused for its missing signature, not for its length.
    StandardInputFrom in("/dev/null");
    err_.str("");
    EXPECT_EQ(info_command("-", false, out_, err_), 3);
    EXPECT_EQ(err_.str(), "standard input: not a show executable: it does not start with \"MZ\"\n");
  }
}

// No input is read further than it can be used: a stream that never ends costs no more than a
// real file, and a file past its cap is refused with the file and the cap named.
TEST_F(ShowtoolCommands, ReadsAreBounded) {
  // The stream never ends, so the command can return only if it stops reading by itself.
  EXPECT_EQ(info_command("/dev/zero", false, out_, err_), 3);
  EXPECT_EQ(err_.str(), "/dev/zero: not a show executable: it does not start with \"MZ\"\n");

  // A show that goes on with zeros past the largest image: only the image is read.
  const fs::path fifo = root_ / "endless";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path show = write("show.exe", ShowBuilder().executable());
  // Opening a fifo for writing waits until a reader opens it, so the writer runs in the
  // background; otherwise system would not return. Once the command closes its end, the endless
  // cat is stopped by the broken pipe, and the redirected standard error hides any complaint.
  const std::string writer =
      "{ cat '" + show.string() + "'; cat /dev/zero; } >'" + fifo.string() + "' 2>/dev/null &";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  out_.str("");
  EXPECT_EQ(info_command(fifo.string(), false, out_, err_), 0) << err_.str();
  EXPECT_NE(out_.str().find(": more than 590,048 bytes; image 589,824 bytes"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("  note: the page counts (374 pages, 382 bytes in the last) give "
                            "191,358 bytes; the file goes on past the 589,824 bytes of image that "
                            "fit below video memory, and the rest is not read\n"),
            std::string::npos)
      << out_.str();

  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  fs::remove(root_ / "p/picture.png");
  // A project file that never ends. The PNG reader must give up at its cap of 16,777,216 bytes (16
  // MiB), and build must name the file and write no output.
  fs::create_symlink("/dev/zero", root_ / "p/picture.png");
  err_.str("");
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 1);
  EXPECT_NE(err_.str().find("picture.png: cannot read: it is larger than 16,777,216 bytes, the "
                            "most read of a PNG"),
            std::string::npos)
      << err_.str();
  EXPECT_FALSE(fs::exists(root_ / "out.exe"));
}

TEST_F(ShowtoolCommands, InfoNotesPageCountsThatDisagreeWithTheFile) {
  auto bytes = ShowBuilder().executable();
  // With 100 zeros more, the file is 191,458 bytes and the image 191,234. The page counts still
  // give 191,358, which earns a note but neither a failing status nor an error line.
  bytes.insert(bytes.end(), 100, 0);
  const fs::path show = write("longer.exe", bytes);
  ASSERT_EQ(info_command(show.string(), false, out_, err_), 0) << err_.str();
  EXPECT_NE(out_.str().find("longer.exe: 191,458 bytes; image 191,234 bytes; header 224 bytes"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("  note: the page counts (374 pages, 382 bytes in the last) give "
                            "191,358 bytes; the file has 191,458 (the image runs to the end of "
                            "the file, the page counts are not used)\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(out_.str().find("error"), std::string::npos) << out_.str();
}

// --- warnings in the author's terms

struct AuthoringCase {
  // Also becomes the name of the gtest case, and the warnings test compares it to find the one
  // case that needs --force.
  const char* name;
  std::string script;                                 // script.txt
  // This edit and the one of the palette may be null, which leaves that file as extracted.
  std::function<void(std::string& toml)> edit;        // of show.toml
  std::function<void(std::string& palette)> palette;  // of palette.gpl
  std::string message;  // a regular expression for a line of standard error; "" none
};

// Replaces the first match only. A pattern that begins with a newline matches only at the start of
// a line, so a key cannot be found inside a longer one, and it may run over several lines. The new
// text is a format string, in which a "$" would have a meaning of its own.
void replace_line(std::string& text, const std::string& pattern, const std::string& line) {
  text =
      std::regex_replace(text, std::regex(pattern), line, std::regex_constants::format_first_only);
}

const std::vector<AuthoringCase>& authoring_cases() {
  static const std::vector<AuthoringCase> cases = {
      {"a character with no glyph cell",
       "AB\n A\xC3\xA9"
       "B{restart}",
       nullptr, nullptr,
       R"(.*/p/script\.txt:2:3: warning: '\xC3\xA9' \(byte 0x82\) has no glyph cell of its own in \[glyphs\]; it shows the cell at \[0, 0\])"},
      {"a character listed at [0, 0] on purpose", "ACB{restart}",
       [](std::string& t) { replace_line(t, "\\[glyphs\\]\n", "[glyphs]\n\"C\" = [0, 0]\n"); },
       nullptr, ""},
      {"an effect code that is not listed", "AB{restart}",
       [](std::string& t) { replace_line(t, "\nopening = 1\n", "\nopening = 7\n"); }, nullptr,
       R"(.*/p/show\.toml:\d+:11: warning: effects\.opening is 7, which is no effect: it does nothing \(1 at once, 2 fade in from black, 3 tile by tile, 4 slide up\))"},
      {"a cycle of black colours", "A{cycle 40 48 2}B{drop}{restart}", nullptr, nullptr,
       R"(.*/p/script\.txt:1:2: warning: \{cycle 40 48 2\} turns colours 40 to 47, which are all black in the palette: it shows nothing)"},
      {"a cycle of colours that a copy fills first",
       "A{copy 7 8 40}{cycle 40 41 2}B{drop}{restart}", nullptr, nullptr, ""},
      {"a font of black colours", "AB{restart}", nullptr,
       [](std::string& g) {
         // Colour 7 is the colour of the glyphs' pixels and the only one that authoring_show does
         // not leave black. The tab and the number after it pick out its line in the palette.
         replace_line(g, "\n *\\d+ +\\d+ +\\d+\t7: vga[^\n]*", "\n0 0 0\t7: vga 0 0 0");
       },
       R"(.*/p/show\.toml:\d+:\d+: warning: the glyphs' colours \(7\) are all black in the palette: the scroller's text does not show)"},
      {"a tile order that misses tiles", "AB{restart}",
       [](std::string& t) {
         // Effect 3 shows the picture tile by tile, so the order of the tiles matters. The run of
         // blanks only marks the place of the list, which the next statement fills in.
         replace_line(t, "\nopening = 1\n",
                      "\nopening = 3\ntile_order_in = [" + std::string(159 * 6, ' ') + "]\n");
         // The list is made by a lambda that is called on the spot; the pattern finds the brackets
         // with nothing but blanks between them.
         t = std::regex_replace(t, std::regex("tile_order_in = \\[ +\\]"), [] {
           std::string list = "tile_order_in = [";
           // Lists 0 to 159 in order, except that place 5 holds 4 again. The list keeps its 160
           // entries, but tile 4 is there twice and tile 5 (0x05) not at all.
           for (int i = 0; i < 160; ++i) list += (i ? ", " : "") + std::to_string(i == 5 ? 4 : i);
           return list + "]";
         }());
       },
       nullptr,
       R"(.*/p/show\.toml:\d+:17: warning: effects\.tile_order_in misses 1 of the 160 tiles \(0x05\), which the opening never shows; list every tile once, or leave tile_order_in out of show\.toml for every tile in reading order)"},
      {"a path that leaves the screen", "AB{restart}",
       [](std::string& t) {
         // The pattern takes in the whole path, over several lines, up to the closing bracket on a
         // line of its own. The new column starts on the screen's last row, 199, so glyph row 1
         // would land on row 200; with 8 rows the lowest start is 200 - 8 = 192.
         replace_line(t, "\npath = \\[[^=]*\n\\]\n", "\npath = [[319, 199]]\n");
       },
       nullptr,
       R"(.*/p/show\.toml:\d+:9: scroller\.path\[0\] is \[319, 199\]: glyph row 1 of that column lands below the screen; y at most 192 with glyph_height 8)"},
      {"a scroll speed of 0", "AB{speed+}BA{restart}",
       [](std::string& t) { replace_line(t, "\nscroll_speed = 2\n", "\nscroll_speed = 0\n"); },
       nullptr,
       R"(.*/p/show\.toml:\d+:16: warning: scroller\.scroll_speed is 0: the scroller stands, and the 2 glyphs before the first \{speed\+\} are taken in without showing; start at 1 or more, or put \{speed\+\} before the text)"},
      {"a speed down to 0 before text", "A{speed-}{speed-}BAB{speed+}{speed+}A{restart}", nullptr,
       nullptr,
       R"(.*/p/script\.txt:1:10: warning: \{speed-\} stops the scroller \(speed 0\): the 3 glyphs after it, up to a \{speed\+\}, are taken in without showing; put \{speed\+\} before them, or use \{pause N\} to hold the scroller still)"},
      {"a pause", "AB{pause 30}AB{restart}", nullptr, nullptr, ""},
      {"a path that turns back over itself", "AB{restart}",
       [](std::string& t) {
         // Columns 2 and 3 share x 12. With a glyph height of 8 the first covers rows 50 to 57 and
         // the second 54 to 61, so they overlap on 54 to 57.
         replace_line(t, "\npath = \\[[^=]*\n\\]\n",
                      "\npath = [[10, 50], [11, 50], [12, 50], [12, 54], [11, 54]]\n");
       },
       nullptr,
       R"(.*/p/show\.toml:\d+:\d+: warning: scroller\.path\[3\] \[12, 54\] draws over the pixels of scroller\.path\[2\] \[12, 50\] \(glyph_height 8\): the later column paints over the earlier, so the text there shows as slivers; keep columns that share an x at least glyph_height apart)"},
      {"a path whose columns share an x apart", "AB{restart}",
       [](std::string& t) {
         // The same shape with the way back 8 rows lower: rows 50 to 57 and 58 to 65 touch but do
         // not overlap, the closest spacing that passes.
         replace_line(t, "\npath = \\[[^=]*\n\\]\n",
                      "\npath = [[10, 50], [11, 50], [12, 50], [12, 58], [11, 58]]\n");
       },
       nullptr, ""},
  };
  return cases;
}

// The show that the case tables edit, made so that it raises no warning by itself. A and B have
// cells 8 wide at offsets 8 and 16, each with one pixel of colour 7. Only that colour is not
// black: byte 7 * 3 = 21 is its first component. The cases on black colours depend on the rest
// staying 0.
std::vector<u8> authoring_show() {
  std::vector<u8> palette(768, 0);
  palette[7 * 3] = 63;
  return ShowBuilder()
      .picture_palette(palette)
      .glyph_size(8, 8)
      .glyph_offset('A', 8)
      .glyph_offset('B', 16)
      .font_pixel(9, 1, 7)
      .font_pixel(17, 1, 7)
      .executable();
}

// Joins the scratch folder and streams of ShowtoolCommands to a gtest parameter. The parameter is
// an index into a case table, which the test itself looks up.
class ShowtoolWarnings : public ShowtoolCommands, public testing::WithParamInterface<std::size_t> {
 protected:
  std::string edit(const fs::path& file, const std::function<void(std::string&)>& change) {
    const auto bytes = read(file);
    std::string text(bytes.begin(), bytes.end());
    const std::string before = text;
    change(text);
    // Fails the test when a change did nothing, for instance because a pattern no longer fits what
    // extract writes. Without this check, a case that expects silence would pass without testing
    // anything.
    EXPECT_NE(text, before) << file;
    // The path is turned back into a name relative to the scratch folder, which is what write
    // takes.
    write(fs::relative(file, root_).string(), std::vector<u8>(text.begin(), text.end()));
    return text;
  }
};

TEST_P(ShowtoolWarnings, BuildNamesThePlaceAndStillWrites) {
  const AuthoringCase& c = authoring_cases()[GetParam()];
  const fs::path show = write("show.exe", authoring_show());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  write("p/script.txt", std::vector<u8>(c.script.begin(), c.script.end()));
  if (c.edit) edit(root_ / "p/show.toml", c.edit);
  if (c.palette) edit(root_ / "p/palette.gpl", c.palette);
  // This case is an error and not a warning, so its build succeeds only with --force, and the
  // --strict part below does not apply to it.
  const bool fails = c.name == std::string("a path that leaves the screen");
  BuildCommandOptions options;
  options.force = fails;
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", options, out_, err_), 0) << err_.str();
  // A case without a message is a build that must pass in silence; it has nothing for --strict to
  // refuse.
  if (c.message.empty()) {
    EXPECT_EQ(err_.str(), "") << c.name;
    return;
  }
  std::istringstream lines(err_.str());
  bool found = false;
  // Other findings may be printed as well, so one fitting line is enough, but the expression must
  // match that line from end to end.
  for (std::string line; std::getline(lines, line);) {
    found |= std::regex_match(line, std::regex(c.message));
  }
  EXPECT_TRUE(found) << c.name << ":\n" << err_.str();
  if (fails) return;
  // --strict: the warning is an error, for build and for check.
  EXPECT_EQ(check_command({(root_ / "out.exe").string()}, false, out_, err_), 0);
  // The warning belongs to the built show and not just to the project: check passes the same file
  // plainly and fails it when strict.
  EXPECT_EQ(check_command({(root_ / "out.exe").string()}, true, out_, err_), 3);
  options.strict = true;
  EXPECT_EQ(build_command(root_ / "p", root_ / "strict.exe", options, out_, err_), 3);
  EXPECT_NE(err_.str().find("strict.exe: not written; --strict makes warnings errors"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "strict.exe"));
}

// The range follows the size of the table, so a case added there is run without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, ShowtoolWarnings,
                         testing::Range<std::size_t>(0, authoring_cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           // gtest takes only letters, digits and underscores in a test name,
                           // while the case names hold blanks and brackets, so they go through
                           // test_name.
                           return test::test_name(authoring_cases()[info.param].name);
                         });

// A show.toml that sets nothing builds a new show's scroller: a warning says so for the path
// and for the script, in show.toml's names.
TEST_F(ShowtoolCommands, AnEmptyShowTomlWarnsOfTheNewShowsPathAndScript) {
  fs::create_directory(root_ / "p");
  write("p/show.toml", {});
  ASSERT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 0) << err_.str();
  const std::string dir = (root_ / "p").string();
  // Both warnings are in one expected string, so they must come one right after the other, with
  // the path's first.
  EXPECT_THAT(err_.str(),
              testing::HasSubstr(dir +
                                 "/show.toml: warning: [scroller] has no path: the scroller keeps "
                                 "a new show's 8 columns in the screen's top-left corner; give "
                                 "path one [x, y] for each column, left to right\n" +
                                 dir +
                                 "/show.toml: warning: [files] names no script: the scroller shows "
                                 "a new show's script, one letter again and again; name a "
                                 "script.txt with the text\n"));
}

// The exit text prints from the top-left corner over the end screen, and DOS stops at its first
// "$": both are warnings with the mend; an exit text below the end screen is none.
std::vector<u8> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}
std::string text_of(const std::vector<u8>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST_F(ShowtoolCommands, AnExitTextOverTheEndScreenOrWithADollarIsAWarning) {
  const fs::path show = write("show.exe", authoring_show());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  // An end screen of two rows with five characters each, small enough to count by hand what an
  // exit text prints over.
  write("p/endscreen.txt", bytes_of("Hello\nWorld\n"));
  auto toml = text_of(read(root_ / "p/show.toml"));
  toml = std::regex_replace(toml, std::regex("\nend_screen = \"[^\"]*\""),
                            "\nend_screen = \"endscreen.txt\"");
  const auto with_exit_text = [&](const std::string& exit_text) {
    // The + 1 steps over the newline that was part of the search, so the line is replaced from its
    // first character up to its own newline. Each call edits a copy of toml and so starts from the
    // same text.
    const std::size_t at = toml.find("\nexit_text = ") + 1;
    std::string edited = toml;
    edited.replace(at, toml.find('\n', at) - at, "exit_text = \"" + exit_text + "\"");
    write("p/show.toml", bytes_of(edited));
    err_.str("");
    EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 0) << err_.str();
    return err_.str();
  };
  // "It cost " is 8 characters, so the "$" is byte 9. DOS prints those 8 from the top-left corner,
  // and 5 of them land on "Hello". Two line feeds at the start would move the text to row 3, below
  // both rows.
  const std::string over = with_exit_text("It cost $5.{x0D}{x0A}");
  EXPECT_THAT(over, testing::HasSubstr(
                        "show.toml:9:13: warning: show.exit_text holds a \"$\" at byte 9: DOS "
                        "prints the exit text up to its first \"$\", so \"5.{x0D}{x0A}\" does not "
                        "show; an exit text cannot hold a \"$\""));
  EXPECT_THAT(over, testing::MatchesRegex(
                        "(.|\n)*show\\.toml:9:13: warning: show\\.exit_text prints over 5 "
                        "characters of the end screen from its row 1 \\(DOS prints it from the "
                        "top-left corner, where the cursor is\\); start it with 2 \\{x0A\\} to "
                        "print below the end screen\n(.|\n)*"));
  EXPECT_EQ(with_exit_text("{x0A}{x0A}It costs 5.{x0D}{x0A}"), "");
  // What a stored show keeps after its "$" is no text that goes missing.
  std::string zeros;
  // Zero bytes after the "$" are padding and not words the author loses, so they must not bring
  // the warning about a "$" back.
  for (int i = 0; i < 20; ++i) zeros += "{x00}";
  EXPECT_EQ(with_exit_text("{x0A}{x0A}bye$" + zeros), "");
}

// --- what build refuses, though the player would play it, at the line to mend

const std::vector<AuthoringCase>& refusal_cases() {
  // A script starts again at {restart}, so what a pass leaves behind adds up. With one {cycle} and
  // no {drop}, 20 cycles are active after pass 20, the most the table takes, and pass 21 would add
  // one too many. A script without {restart} is reported at its last glyph, the D at 2:2.
  static const std::vector<AuthoringCase> cases = {
      {"a cycle without a drop", "{cycle 80 112 1}AB{restart}", nullptr, nullptr,
       R"(.*/p/script\.txt:1:1: this \{cycle\} is not removed before \{restart\}, so every pass of the script adds a cycle: on pass 21 \(after about [^)]+ of the show\) a 21st overruns the cycle table and the show breaks; put \{drop\} \(or \{restore\}\) before \{restart\})"},
      {"a drop without a cycle", "A{cycle 1 2 0}B{drop}{drop}C{restart}",
       [](std::string& t) {
         // One cycle is active before the script starts: last_cycle is the index of the newest,
         // and -1 means none. Pass 1 goes from 1 to 2 and by two drops to 0; pass 2 goes from 0 to
         // 1, and its second {drop} finds nothing to remove. That {drop} starts at column 22.
         replace_line(t, "\nlast_cycle = -1\n", "\nlast_cycle = 0\n");
         // The lists have 20 entries, one for each cycle that can be active, and only the first is
         // in use. It cycles colour 1 alone: at three bytes a colour it starts at 3, ends at 6 and
         // is 3 bytes long.
         replace_line(t, "\nfirst_colour = 0\n",
                      "\nfirst_colour = [1, 0, 0, 0, 0, 0, 0, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n");
         replace_line(t, "\nstart_offset = 0\n",
                      "\nstart_offset = [3, 0, 0, 0, 0, 0, 0, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n");
         replace_line(t, "\nend_offset = 0\n",
                      "\nend_offset = [6, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n");
         replace_line(t, "\nbyte_length = 0\n",
                      "\nbyte_length = [3, 0, 0, 0, 0, 0, 0, 0, 0, "
                      "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n");
       },
       nullptr,
       R"(.*/p/script\.txt:1:22: this removes a cycle that the pass did not add, so every pass of the script leaves one cycle fewer: on pass 2 \(after about \d+ frames of the show\) it removes one with none active and the show breaks; .*)"},
      {"a scroll_speed that the glyph width cannot take", "AB{restart}",
       [](std::string& t) { replace_line(t, "\nscroll_speed = 2\n", "\nscroll_speed = 250\n"); },
       nullptr,
       R"(.*/p/show\.toml:\d+:16: scroller\.scroll_speed is 250; at most 249 with glyph_width 8 \(glyph_width \+ scroll_speed at most 257: glyph_progress counts in 8 bits\))"},
      {"a speed that the script takes past the glyph width", "A{speed+}{speed+}B{restart}",
       [](std::string& t) {
         // The start is still valid: 250 + 6 = 256, within the limit of 257. Two {speed+} make the
         // speed 8 and the sum 258, and the fault is reported at the first glyph drawn at that
         // speed, the B in column 18.
         replace_line(t, "\nscroll_speed = 2\n", "\nscroll_speed = 6\n");
         replace_line(t, "\nglyph_width = 8\n", "\nglyph_width = 250\n");
       },
       nullptr,
       R"(.*/p/script\.txt:1:18: the speed is 8 here, after the \{speed\+\} and \{speed-\} before it; at most 7 with glyph_width 250 .*)"},
      {"a script without a restart", "AB\nCD\n", nullptr, nullptr,
       R"(.*/p/script\.txt:2:2: the script has no \{restart\} within its 4,000 bytes; put \{restart\} at its end, where the text starts again)"},
      {"a path below the screen", "AB{restart}",
       [](std::string& t) {
         // The first column is sound, so the message must pick the second: from y 195, glyph row 5
         // lands on row 200, just below the screen. Its bracket opens at column 18.
         replace_line(t, "\npath = \\[[^=]*\n\\]\n", "\npath = [[0, 10], [1, 195]]\n");
       },
       nullptr,
       R"(.*/p/show\.toml:\d+:18: scroller\.path\[1\] is \[1, 195\]: glyph row 5 of that column lands below the screen; y at most 192 with glyph_height 8)"},
  };
  return cases;
}

// A suite of its own, although it adds nothing: gtest runs a suite's parameterised tests with all
// the ranges given to it, and the warnings and refusals index different tables.
class ShowtoolRefusals : public ShowtoolWarnings {};

// The palette edit is not applied, as none of these cases has one. That out.exe is missing has to
// be checked between the two builds, since the forced one writes to the same path.
TEST_P(ShowtoolRefusals, BuildRefusesAtTheLineAndForceWrites) {
  const AuthoringCase& c = refusal_cases()[GetParam()];
  const fs::path show = write("show.exe", authoring_show());
  ASSERT_EQ(extract_command(show.string(), root_ / "p", false, out_, err_), 0);
  write("p/script.txt", std::vector<u8>(c.script.begin(), c.script.end()));
  if (c.edit) edit(root_ / "p/show.toml", c.edit);
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", {}, out_, err_), 3);
  std::istringstream lines(err_.str());
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    found |= std::regex_match(line, std::regex(c.message));
  }
  EXPECT_TRUE(found) << c.name << ":\n" << err_.str();
  EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  BuildCommandOptions options;
  options.force = true;
  EXPECT_EQ(build_command(root_ / "p", root_ / "out.exe", options, out_, err_), 0) << err_.str();
  EXPECT_TRUE(fs::exists(root_ / "out.exe"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowtoolRefusals,
                         testing::Range<std::size_t>(0, refusal_cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return test::test_name(refusal_cases()[info.param].name);
                         });

}  // namespace
}  // namespace sp::showtool
