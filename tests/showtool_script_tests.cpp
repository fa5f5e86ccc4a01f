// The script language of script.txt and the plain texts of show.toml.
#include <gtest/gtest.h>

#include <regex>

#include "screen/cp437_font.h"

#include <random>
#include <string>
#include <vector>

#include "authoring/script_text.h"
#include "support/test_names.h"

namespace sp::authoring {
namespace {

// Keeps just the bytes of the result. The speed is the one the script starts at, which sets how
// many steps down and up a {pause N} compiles to; a TextError passes through to the caller.
std::vector<u8> compile(const std::string& text, u16 speed = 2) {
  return compile_script(text, "script.txt", speed).bytes;
}

TEST(ShowtoolScript, EveryCommandCompilesToItsBytes) {
  EXPECT_EQ(compile("Hi {speed+}{speed-}{restore}{drop}{restart}"),
            (std::vector<u8>{'H', 'i', ' ', 0xF2, 0xF3, 0xFB, 0xFC, 0xE7}));
  // Numbers may be decimal or hex, so 0x10 comes out as 16, and each parameter takes one byte
  // after the command's own.
  EXPECT_EQ(compile("{cycle 16 32 2}{copy 0 0x10 255}"),
            (std::vector<u8>{0xFA, 16, 32, 2, 0xFD, 0, 16, 255}));
  // Hex digits are taken in either case. {{ gives one brace, and a closing brace that ends no
  // command stands for itself.
  EXPECT_EQ(compile("{x00}{xff}{XE7}{{}"), (std::vector<u8>{0x00, 0xFF, 0xE7, '{', '}'}));
  EXPECT_EQ(compile("{ cycle  1 2  3 }"), (std::vector<u8>{0xFA, 1, 2, 3}));
  // Line breaks are not part of the script; code page 437 characters are their bytes.
  EXPECT_EQ(compile("A\nB\r\nÇ█"), (std::vector<u8>{'A', 'B', 0x80, 0xDB}));
}

TEST(ShowtoolScript, PauseGoesDownFromTheSpeedAtItsPlace) {
  // At speed 2, then 3 after a {speed+}: down to 0, N fillers, back up.
  EXPECT_EQ(compile("A{pause 3}B", 2),
            (std::vector<u8>{'A', 0xF3, 0xF3, ' ', ' ', ' ', 0xF2, 0xF2, 'B'}));
  EXPECT_EQ(compile("{speed+}{pause 1}", 2),
            (std::vector<u8>{0xF2, 0xF3, 0xF3, 0xF3, ' ', 0xF2, 0xF2, 0xF2}));
  // A parameter byte that equals SPEED_UP is only a number.
  EXPECT_EQ(compile("{cycle 242 243 1}{pause 1}", 1),
            (std::vector<u8>{0xFA, 242, 243, 1, 0xF3, ' ', 0xF2}));
  // The speed is already 0, so there is nothing to step down or back up and the pause is its two
  // fillers alone.
  EXPECT_EQ(compile("{pause 2}", 0), (std::vector<u8>{' ', ' '}));
}

TEST(ShowtoolScript, DecompileWritesCommandsAndEscapes) {
  // The E7h straight after FDh is the first parameter of {copy} and comes out as 231, while the
  // later one is {restart}. The 00h in the middle is written out, but the zeros at the end are
  // left out of the text.
  const std::vector<u8> bytes = {'A',  0xF3, 0xF3, ' ',  ' ',  0xF2, 0xF2, '{', 0x00,
                                 0x80, 0xFA, 1,    2,    3,    0xFD, 0xE7, 9,   9,
                                 0xFB, 0xFC, 0xF2, 0xF3, 0xE7, 0x1A, 0,    0,   0};
  EXPECT_EQ(decompile_script(bytes, 2),
            "A{pause 2}{{{x00}Ç{cycle 1 2 3}{copy 231 9 9}{restore}{drop}{speed+}{speed-}"
            "{restart}\n{x1A}\n");
  // Not a pause: the speed is not taken to 0 by exactly its own count.
  EXPECT_EQ(decompile_script(std::vector<u8>{0xF3, ' ', 0xF2}, 2), "{speed-} {speed+}\n");
}

// A glyph code from 80h up is the letter code page 437 has there, and compiles back to its byte;
// a byte that is no glyph (a command's, a parameter, FFh's invisible space) stays a number.
TEST(ShowtoolScript, DecompileWritesCodePage437LettersAsThemselves) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    const char* text;
  };
  // Each case is checked in both directions. In the cut-short one FAh needs three parameters and
  // has one, so neither byte can be written as {cycle} and both become hex escapes.
  const Case cases[] = {
      {"letters", {'G', 'r', 0x81, 0xE1, 'e', ' ', 0x9C, '5', 0xE7}, "Grüße £5{restart}\n"},
      {"box art", {0xC9, 0xCD, 0xBB, 0xB0, 0xDB}, "╔═╗░█\n"},
      {"parameters", {0xFA, 0x81, 0xE1, 0x02, 0x81}, "{cycle 129 225 2}ü\n"},
      {"cut-short command", {'A', 0xFA, 0x81}, "A{xFA}{x81}\n"},
      {"no-break space", {0xFF, 'A'}, "{xFF}A\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decompile_script(c.bytes, 2), c.text) << c.name;
    // The line break that ends the text adds no byte, and no case ends in 00h, so the result can
    // be compared without filling it up first.
    EXPECT_EQ(compile(c.text), c.bytes) << c.name;
  }
  // The plain texts of show.toml too, where every byte but a control code is a character.
  const std::vector<u8> exit = {'G', 'r', 0x81, 0xE1, 'e', 0xFA, 0x0A, 0xFF, '$'};
  // Here FAh is the middle dot, although in a script the same byte starts {cycle}.
  EXPECT_EQ(format_plain_text(exit), "Grüße·{x0A}{xFF}$");
  EXPECT_EQ(parse_plain_text(format_plain_text(exit), "show.toml", {}), exit);
}

TEST(ShowtoolScript, RoundTripsOfOddBytesAtManySpeeds) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Bytes drawn mostly from the control codes and the pause filler, so that commands, pauses
  // and cut-off parameters meet in every way.
  const std::vector<u8> pool = {0xE7, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD, ' ',  '{',  '}',
                                0x00, 0x0A, 0x0D, 0x7F, 0x80, 0xFF, 'a',  0x1A, '\\', '"'};
  // At speed 0 a pause is nothing but spaces; at 65,535 it would need more steps down than the
  // 4000 bytes can hold.
  for (u16 speed : {u16(0), u16(1), u16(2), u16(5), u16(0xFFFF)}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<u8> bytes(4000, 0);
      // Between 1 and 4000 bytes are drawn; the rest of the buffer stays zero, as the tail that
      // the text leaves out.
      const int used = int(random() % 4000) + 1;
      for (int i = 0; i < used; ++i) {
        // About one byte in three can have any value, the others come from the pool.
        bytes[std::size_t(i)] = random() % 3 == 0 ? u8(random()) : pool[random() % pool.size()];
      }
      const std::string text = decompile_script(bytes, speed);
      // As an editor that trims trailing spaces saves it: the same script.
      const std::string trimmed = std::regex_replace(text, std::regex(" +\n"), "\n");
      // A space is a byte of the script, so one at the end of a line would be lost to such an
      // editor.
      ASSERT_EQ(trimmed, text) << "a line ends in a space:\n" << text;
      auto back = compile(text, speed);
      // This must come before the resize, which would cut off surplus bytes and hide them.
      ASSERT_LE(back.size(), 4000u) << text;
      // Puts back the zeros at the end, which the text does not carry.
      back.resize(4000, 0);
      ASSERT_EQ(back, bytes) << "speed " << speed << ":\n" << text;
    }
  }
  // Every byte value alone.
  for (int b = 0; b < 256; ++b) {
    // Three zeros follow, as many as {cycle} and {copy} have parameters, so FAh and FDh stand here
    // as complete commands.
    const std::vector<u8> one = {u8(b), 0, 0, 0};
    auto back = compile(decompile_script(one, 2), 2);
    back.resize(4, 0);
    EXPECT_EQ(back, one) << b;
  }
}

TEST(ShowtoolScript, LongTextIsBrokenIntoLinesBeforeSpaces) {
  std::string words;
  // Makes 200 bytes, the last of them a space, so the check for spaces before a line break covers
  // the end of the text too.
  for (int i = 0; i < 40; ++i) words += "word ";
  const std::vector<u8> bytes(words.begin(), words.end());
  const std::string text = decompile_script(bytes, 2);
  // One line break closes the text, so more than one means that the words themselves were broken
  // up.
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(text.find(" \n"), std::string::npos) << "no line ends in a space";
  auto back = compile(text);
  EXPECT_EQ(back, bytes);
}

// The message is compared whole, so a change of wording in the compiler has to be made here as
// well.
struct ErrorCase {
  std::string text;
  std::string message;
};

// GoogleTest finds this through the namespace of ErrorCase, so it has to stay in the same one. It
// prints the text quoted and escaped, which keeps the cases with broken UTF-8 readable.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class ShowtoolScriptErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ShowtoolScriptErrors, NameFileLineAndColumn) {
  try {
    compile(GetParam().text);
    // Reached only if nothing was thrown; an exception of another type is not caught here and
    // fails the test by itself.
    FAIL() << "no error for " << GetParam().text;
  } catch (const TextError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// Lines and columns count from 1, and columns count characters, not bytes: in "Grüße τ" the last
// letter is at column 7, though two letters before it take two bytes each. An error in a name or
// number points at that word, an unclosed brace at the brace. In the last case the escape {xFA}
// counts as the start of {cycle}, so the pause would fall among its parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowtoolScriptErrors,
    testing::Values(
        ErrorCase{"AB\nC{sped+}",
                  "script.txt:2:3: unknown command {sped+}; commands are speed+, speed-, pause N, "
                  "cycle FIRST END DELAY, restore, drop, copy FIRST END DEST, restart, xNN (any "
                  "byte), and {{ for a brace"},
        ErrorCase{"{cycle 1 300 2}",
                  "script.txt:1:10: {cycle}: 300 is out of range; a colour or a delay is 0 to "
                  "255"},
        ErrorCase{"{cycle 1 2}",
                  "script.txt:1:2: {cycle} takes 3 numbers: {cycle FIRST END DELAY}; found 2"},
        ErrorCase{"{copy 1 two 3}", "script.txt:1:9: 'two' is not a number"},
        ErrorCase{"{restart 1}", "script.txt:1:10: {restart} takes no number"},
        ErrorCase{"{x4G}", "script.txt:1:2: {x4G} is not a byte; write {xNN} with two hex digits"},
        ErrorCase{"ab{speed+\ncd",
                  "script.txt:1:3: this '{' is not closed on its line; write {{ for a brace"},
        ErrorCase{"Grüße τ",
                  "script.txt:1:7: 'τ' is byte E7h, the {restart} command; write {restart} if you "
                  "mean it"},
        ErrorCase{"x² + y",
                  "script.txt:1:2: '²' is byte FDh, the {copy} command; write {copy "
                  "FIRST END DEST} if you mean it"},
        ErrorCase{"a · b",
                  "script.txt:1:3: '·' is byte FAh, the {cycle} command; write {cycle "
                  "FIRST END DELAY} if you mean it"},
        ErrorCase{"Hello } and { Grüße }",
                  "script.txt:1:13: this '{' starts no command (U+00FC 'ü' at column 17 cannot be "
                  "in one); write {{ for a brace"},
        ErrorCase{"{}",
                  "script.txt:1:1: empty command {}; commands are speed+, speed-, pause N, "
                  "cycle FIRST END DELAY, restore, drop, copy FIRST END DEST, restart, xNN "
                  "(any byte), and {{ for a brace"},
        ErrorCase{"{pause 0}",
                  "script.txt:1:8: {pause}: 0 is out of range; the number of frames is 1 to "
                  "4000"},
        ErrorCase{"{cycle 1 2 3}{x00}\tX",
                  "script.txt:1:19: control character U+0009 is not part of the script; write "
                  "{x09} for that byte"},
        ErrorCase{"ok 中",
                  "script.txt:1:4: character U+4E2D '中' has no code page 437 byte; "
                  "write {xNN}"},
        ErrorCase{"A\xC3",
                  "script.txt:1:2: not UTF-8: the character that starts with byte 0xC3 "
                  "is cut short"},
        ErrorCase{"A\xC0\xAF",
                  "script.txt:1:2: not UTF-8: bytes C0 AF are an overlong form of U+002F '/'; "
                  "write the character as itself"},
        ErrorCase{"\n\xE0\x80\xAF",
                  "script.txt:2:1: not UTF-8: bytes E0 80 AF are an overlong form of U+002F "
                  "'/'; write the character as itself"},
        ErrorCase{"\xED\xA0\x80",
                  "script.txt:1:1: not UTF-8: the character that starts with byte 0xED is no "
                  "Unicode character (U+D800)"},
        ErrorCase{"{xFA}{pause 1}",
                  "script.txt:1:6: {pause} stands where the parameter bytes of a command go"}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      // "script.txt:2:3: unknown command {sped+}; ..." → "2_3_unknown_command_sped"
      const std::string& message = info.param.message;
      // Drops the file name but keeps line and column, which help to tell similar messages apart.
      const std::string what = message.substr(message.find(':') + 1);
      // GoogleTest needs a unique name for each case, so the messages must still differ within
      // these 60 characters. Without a semicolon the whole message is used.
      return test::test_name(what.substr(0, what.find(';'))).substr(0, 60);
    });

TEST(ShowtoolPlainText, RoundTripsEveryByteAndRefusesCommands) {
  std::vector<u8> all;
  for (int b = 0; b < 256; ++b) all.push_back(u8(b));
  // The commands' byte values pass as characters here, and the opening brace has to come back as
  // one byte.
  EXPECT_EQ(parse_plain_text(format_plain_text(all), "show.toml", {}), all);
  // Control characters from the escapes of show.toml are their own bytes.
  EXPECT_EQ(parse_plain_text("a\r\n$", "show.toml", {}), (std::vector<u8>{'a', 13, 10, '$'}));
  try {
    // The last argument is the line and column where the text starts in its file. The b of "bye"
    // is at column 14, so the brace is at 17, as the message says.
    parse_plain_text("bye{restart}", "show.toml", {3, 14});
    FAIL();
  } catch (const TextError& e) {
    EXPECT_STREQ(e.what(), "show.toml:3:17: {restart}: a text holds characters, {xNN} and {{ only");
  }
}

TEST(ShowtoolCp437, EveryByteHasOneCharacterAndBack) {
  // 0 and 255 are left out of the loop; 255 is checked below by its character, the no-break space.
  for (int b = 1; b < 255; ++b) EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(u8(b))), b) << b;
  EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 0xFF);
  // A character outside the code page gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(cp437_from_unicode(U'中'), -1);
}

}  // namespace
}  // namespace sp::authoring
