// The final text screen as a terminal shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "screen/end_screen.h"

namespace sp {
namespace {

// Spells ESC as \e so that a failed comparison prints readable text instead of colouring the
// terminal; other bytes pass unchanged.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

TEST(EndScreen, CellsInTheirColoursThenTheCursorWhereDosLeftIt) {
  Pc pc;
  pc.bios_set_video_mode(0x03);  // the text palette
  // 80 × 25 cells of two bytes, the character and then its attribute.
  std::vector<u8> text(4000);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  text[0] = 'A';
  text[1] = 0x1E;  // yellow on blue
  text[2] = 0xC9;  // ╔, light grey on black
  text[3] = 0x07;
  const std::string out = ansi_text_screen(text, pc.dac(), 2, 5);

  const std::string first_row = out.substr(0, out.find('\n'));
  // The 6-bit DAC values are widened to 8 bits: 63, 42 and 21 become 255, 170 and 85. The 78
  // blanks share the attribute of the cell before them, so no new sequence comes between.
  EXPECT_EQ(escape(first_row.substr(0, first_row.find("\x1b[0m"))),
            "\\e[38;2;255;255;85m\\e[48;2;0;0;170mA"
            "\\e[38;2;170;170;170m\\e[48;2;0;0;0m╔" +
                std::string(78, ' '));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 24);
  // The output ends on row 24, so row 2 is 24 - 2 = 22 lines up; the carriage return makes the
  // column count start from 0.
  EXPECT_EQ(escape(out.substr(out.rfind("\x1b[0m"))), "\\e[0m\\e[22A\r\\e[5C");
}

TEST(EndScreen, CursorOnTheLastRowStaysThere) {
  Pc pc;
  pc.bios_set_video_mode(0x03);
  std::vector<u8> text(4000, 0x07);
  const std::string out = ansi_text_screen(text, pc.dac(), 24, 0);
  // No move of zero is written: terminals commonly read a count of 0 as 1, which would shift the
  // cursor.
  EXPECT_EQ(escape(out.substr(out.rfind("\x1b[0m"))), "\\e[0m\r");
}

TEST(EndScreen, ANarrowTerminalGetsTheFirstColumnsOfEachRow) {
  Pc pc;
  pc.bios_set_video_mode(0x03);
  std::vector<u8> text(4000, 0x07);
  for (std::size_t i = 0; i < text.size(); i += 2) text[i] = 'x';
  const std::string out = ansi_text_screen(text, pc.dac(), 3, 40, 10);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 25 * 10);
  // Column 40 is past the 10 columns shown, so the cursor stops at the last one, 9.
  EXPECT_EQ(escape(out.substr(out.rfind("\x1b[0m"))), "\\e[0m\\e[21A\r\\e[9C");
}

TEST(EndScreen, InTheTerminalsColoursAndCharacters) {
  Pc pc;
  pc.bios_set_video_mode(0x03);
  std::vector<u8> text(4000, 0);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
  text[0] = 'A';
  text[1] = 0x1E;  // yellow on blue
  text[2] = 0xC9;  // ╔
  text[3] = 0x07;
  const auto first_row = [&](TerminalStyle style) {
    const std::string out = ansi_text_screen(text, pc.dac(), 24, 0, 80, style);
    return escape(out.substr(0, out.find("  ") + 2));
  };
  // NO_COLOR: the characters alone, not one escape sequence but the cursor's.
  const std::string plain = ansi_text_screen(text, pc.dac(), 24, 0, 80, {ColourDepth::kNone});
  EXPECT_EQ(plain.find("\x1b[3"), std::string::npos);
  EXPECT_EQ(plain.find("\x1b[0m"), std::string::npos);
  EXPECT_EQ(plain.substr(0, 6), "A\xE2\x95\x94  ");
  // In the 6 × 6 × 6 colour cube yellow is 16 + 36 * 5 + 6 * 5 + 1 = 227 and blue is 16 + 3 = 19;
  // the grey comes from the ramp that starts at 232.
  EXPECT_EQ(first_row({ColourDepth::k256, Charset::kAscii}),
            "\\e[38;5;227m\\e[48;5;19mA\\e[38;5;248m\\e[48;5;16m+  ");
  EXPECT_EQ(first_row({ColourDepth::k16, Charset::kCp437}), "\\e[93m\\e[44mA\\e[37m\\e[40m\xC9  ");
}

}  // namespace
}  // namespace sp
