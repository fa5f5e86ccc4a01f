// The end screen as text: ANSI art that gives the cells back byte for byte, plain UTF-8 text in
// one attribute, and what each refuses, with its place.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "authoring/end_screen_text.h"
#include "authoring/script_text.h"

namespace sp::authoring {
namespace {

std::vector<u8> blank(u8 attribute = 0x07) {
  std::vector<u8> cells(4000);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = attribute;
  }
  return cells;
}

void put(std::vector<u8>& cells, int row, int col, const std::string& text, u8 attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[std::size_t(row * 80 + col + int(i)) * 2] = u8(text[i]);
    cells[std::size_t(row * 80 + col + int(i)) * 2 + 1] = attribute;
  }
}

TEST(EndScreenAnsi, EveryCarriedByteAndAttributeComesBack) {
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<u8> cells(4000);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      u8 b = u8(random());
      if (i % 2 == 0) {
        while (b == 0x0A || b == 0x0D || b == 0x1A || b == 0x1B) b = u8(random());
      }
      cells[i] = b;
    }
    EXPECT_EQ(read_ansi_screen(write_ansi_screen(cells), "endscreen.ans"), cells) << round;
  }
  // Rows of full width, blank rows and a trailing blank screen.
  std::vector<u8> cells = blank();
  put(cells, 0, 0, std::string(80, '#'), 0x1E);
  put(cells, 24, 0, std::string(80, '='), 0xCF);
  put(cells, 12, 30, "Thanks for watching!", 0x0A);
  const std::string ansi = write_ansi_screen(cells);
  EXPECT_EQ(read_ansi_screen(ansi, "endscreen.ans"), cells);
  EXPECT_NE(ansi.find("\x1b[0;1;33;44m#"), std::string::npos) << "yellow on blue";
  EXPECT_EQ(ansi.find(" \r\n"), std::string::npos) << "blank ends of rows are left out";
}

TEST(EndScreenAnsi, BytesItCannotCarryDoNotComeBack) {
  for (u8 b : {u8(0x0A), u8(0x0D), u8(0x1A), u8(0x1B)}) {
    std::vector<u8> cells = blank();
    cells[100] = b;
    std::vector<u8> back;
    try {
      back = read_ansi_screen(write_ansi_screen(cells), "endscreen.ans");
    } catch (const TextError&) {
    }
    EXPECT_NE(back, cells) << int(b);
  }
}

TEST(EndScreenAnsi, ReadsArtOfOtherEditorsAndStopsAtTheSauceMark) {
  // Bold, reset by 22, colours 39/49, a wrap at column 80, and a SAUCE record after 1Ah.
  const std::string art = "\x1b[1;31mA\x1b[22mB\x1b[39;42mC" + std::string(77, 'x') + "D\r\n" +
                          "\x1b[0mE\x1aSAUCE00 anything";
  const auto cells = read_ansi_screen(art, "a.ans");
  EXPECT_EQ(cells[0], 'A');
  EXPECT_EQ(cells[1], 0x0C);  // bright red
  EXPECT_EQ(cells[3], 0x04);
  EXPECT_EQ(cells[5], 0x27);  // grey on green
  EXPECT_EQ(cells[160], 'D');
  EXPECT_EQ(cells[162], ' ');
  EXPECT_EQ(cells[320], 'E');
  EXPECT_EQ(cells[321], 0x07);
}

// Art as editors write it today: UTF-8 where every character is code page 437's, LF alone
// as a line end, a SAUCE record at the end; and code page 437 box art, whose bytes can be valid
// UTF-8 too, stays box art.
TEST(EndScreenAnsi, ReadsUtf8OrCodePage437AndLfLineEndsAndSkipsSauce) {
  const std::string sauce = "SAUCE00" + std::string(97, ' ') + std::string(1, '\0') +
                            std::string(23, ' ');  // comment count (byte 104) 0
  const auto utf8 = read_ansi_screen(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x94\x80\nnext" +
          sauce,
      "a.ans");
  std::vector<u8> want = blank();
  put(want, 0, 0,
      "Gr\x81\xE1"
      "e \xC4",
      0x07);
  put(want, 1, 0, "next", 0x07);
  EXPECT_EQ(utf8, want);
  // C4 B3 is "\xC4\xB3" (U+0133) in UTF-8, which code page 437 lacks: the bytes are ─│.
  const auto box = read_ansi_screen("\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC4\xB3", "b.ans");
  std::vector<u8> boxes = blank();
  put(boxes, 0, 0, "\xDA\xC4\xBF", 0x07);
  put(boxes, 1, 0, "\xB3 \xB3", 0x07);
  put(boxes, 2, 0, "\xC4\xB3", 0x07);
  EXPECT_EQ(box, boxes);
  // A line of 85 columns wraps, as art relies on; its error columns count characters.
  const auto wrapped = read_ansi_screen(std::string(85, '=') + "\nx", "c.ans");
  EXPECT_EQ(wrapped[2 * 80], '=');
  EXPECT_EQ(wrapped[2 * 84], '=');
  EXPECT_EQ(wrapped[2 * 160], 'x');
  try {
    read_ansi_screen("\xC3\xA9\xC3\xA9\x1b[7m", "d.ans");
    ADD_FAILURE() << "no error";
  } catch (const TextError& e) {
    EXPECT_STREQ(e.what(),
                 "d.ans:1:3: colour code 7 is not one of 0, 1, 5, 22, 25, 30-37, 39, "
                 "40-47, 49");
  }
}

struct Refused {
  std::string text;
  bool ansi;
  std::string message;
};

TEST(EndScreenText, RefusesWithThePlace) {
  const std::vector<Refused> cases = {
      {"ab\n\x1b[2Jc", true,
       "e:2:1: an escape sequence other than a colour code (ESC [ ... m); the end screen holds "
       "characters and colours only"},
      {"\x1b[38;5;1mx", true,
       "e:1:1: colour code 38 is not one of 0, 1, 5, 22, 25, 30-37, 39, 40-47, 49"},
      {std::string(25, '\n') + "x", true,
       "e:26:1: text past row 25; the end screen is 80 × 25 characters"},
      {"ok\nsn\xE2\x98\x83w", false,
       "e:2:3: character U+2603 '\xE2\x98\x83' is not one of code page 437's, the end screen's "
       "characters: no end screen can show it"},
      {std::string(81, 'x'), false, "e:1:81: the line is longer than the screen's 80 columns"},
      {"a\tb", false, "e:1:2: control character U+0009 has no place on the end screen"},
      {"\xC0\xAF", false, "e:1:1: not UTF-8 here"},
  };
  for (const auto& c : cases) {
    try {
      if (c.ansi) {
        read_ansi_screen(c.text, "e");
      } else {
        read_text_screen(c.text, "e", 0x07);
      }
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const TextError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(EndScreenText, LinesAreRowsInTheAttribute) {
  const auto cells = read_text_screen("Hello\r\n\n  \xE2\x96\x88 caf\xC3\xA9\n", "e", 0x1F);
  std::vector<u8> want = blank(0x1F);
  put(want, 0, 0, "Hello", 0x1F);
  put(want, 2, 2, "\xDB caf\x82", 0x1F);
  EXPECT_EQ(cells, want);
}

}  // namespace
}  // namespace sp::authoring
