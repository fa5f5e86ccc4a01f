// The terminal host: key decoding, the cell picture, the end screen as text, and whole runs of
// the program in a terminal (tmux, started by the tests).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/compose.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/cp437_unicode.h"
#include "host/terminal/end_screen.h"
#include "host/terminal/key_decoder.h"
#include "pc/default_palettes.h"
#include "show/builder.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// --- keys

struct DecoderCase {
  const char* what;
  std::string bytes;
  bool time_out;  // no byte follows in time
  std::vector<TerminalKey> keys;
};

TerminalKey shifted(const char* name) {
  return {name, true, false, false};
}
TerminalKey ctrl(const char* name) {
  return {name, false, true, false};
}
TerminalKey alt(const char* name) {
  return {name, false, false, true};
}

TEST(KeyDecoder, TurnsTerminalBytesIntoKeys) {
  const std::vector<DecoderCase> cases = {
      {"letter", "a", false, {{"a"}}},
      {"capital", "A", false, {shifted("a")}},
      {"shifted symbol", "+", false, {shifted("equals")}},
      {"minus of the main keys", "-", false, {{"minus"}}},
      {"enter, tab, backspace", "\r\t\x7f", false, {{"enter"}, {"tab"}, {"backspace"}}},
      {"Ctrl+C", "\x03", false, {ctrl("c")}},
      {"lone Esc waits for the time-out", "\x1b", false, {}},
      {"lone Esc", "\x1b", true, {{"esc"}}},
      {"two Esc presses", "\x1b\x1b", true, {{"esc"}, {"esc"}}},
      {"Alt+x", "\x1bx", false, {alt("x")}},
      {"cursor key", "\x1b[A", false, {{"up"}}},
      {"cursor key, application mode", "\x1bOD", false, {{"left"}}},
      {"Ctrl+Right", "\x1b[1;5C", false, {ctrl("right")}},
      {"page up", "\x1b[5~", false, {{"pgup"}}},
      {"F12", "\x1b[24~", false, {{"f12"}}},
      {"F1 of a Linux console", "\x1b[[A", false, {{"f1"}}},
      {"keypad minus, application keypad", "\x1bOm", false, {{"kp-minus"}}},
      {"keypad plus, application keypad", "\x1bOk", false, {{"kp-plus"}}},
      {"keypad 7 and enter", "\x1bOw\x1bOM", false, {{"kp7"}, {"kp-enter"}}},
      {"unknown sequence", "\x1b[99~q", false, {{"q"}}},
      {"unfinished sequence dropped", "\x1b[1;", true, {}},
      {"character beyond ASCII skipped", "\xc3\xa9z", false, {{"z"}}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<TerminalKey> keys;
    for (char b : c.bytes) decoder.feed(static_cast<u8>(b), keys);
    if (c.time_out) decoder.time_out(keys);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_FALSE(c.time_out && decoder.pending()) << c.what;
  }
}

TEST(KeyDecoder, StrokesAreSetOneBytesWithTheirModifiers) {
  EXPECT_EQ(key_stroke_bytes({"esc"}), (std::vector<u8>{0x01, 0x81}));
  EXPECT_EQ(key_stroke_bytes({"kp-minus"}), (std::vector<u8>{0x4A, 0xCA}));
  EXPECT_EQ(key_stroke_bytes({"up"}), (std::vector<u8>{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(key_stroke_bytes(shifted("a")), (std::vector<u8>{0x2A, 0x1E, 0x9E, 0xAA}));
  EXPECT_EQ(key_stroke_bytes(ctrl("c")), (std::vector<u8>{0x1D, 0x2E, 0xAE, 0x9D}));
  EXPECT_TRUE(key_stroke_bytes({"no-such-key"}).empty());
}

// --- the picture

TEST(CellPicture, FitsFourToThreeCentred) {
  struct Case {
    int columns, rows;
    CellPlacement expected;
  };
  const std::vector<Case> cases = {
      {80, 24, {8, 0, 64, 24}},    // wide: full height
      {100, 30, {10, 0, 80, 30}},  // wide
      {40, 50, {0, 17, 40, 15}},   // tall: full width
      {64, 24, {0, 0, 64, 24}},    // exact
      {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto p = fit_picture(c.columns, c.rows);
    EXPECT_EQ(
        (std::vector<int>{p.left, p.top, p.columns, p.rows}),
        (std::vector<int>{c.expected.left, c.expected.top, c.expected.columns, c.expected.rows}))
        << c.columns << " x " << c.rows;
  }
}

ComposedScreen quadrants(u32 top_left, u32 top_right, u32 bottom_left, u32 bottom_right) {
  ComposedScreen s;
  s.width = 320;
  s.height = 400;
  s.pixels.resize(320 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      s.pixels[y * 320 + x] =
          y < 200 ? (x < 160 ? top_left : top_right) : (x < 160 ? bottom_left : bottom_right);
    }
  }
  return s;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CellPicture, AveragesHalfCellsAndRedrawsOnlyWhatChanged) {
  CellPicture picture;
  picture.resize(8, 3);  // the picture: 8 × 3 cells, 8 × 6 half cells
  std::string out;
  picture.draw(quadrants(0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF), out);
  const auto& cells = picture.cells();
  ASSERT_EQ(cells.size(), 24u);
  EXPECT_EQ(cells[0], (CellColours{0xFF0000, 0xFF0000}));
  EXPECT_EQ(cells[7], (CellColours{0x00FF00, 0x00FF00}));
  // The middle row straddles the split: red above, blue below, in one half block.
  EXPECT_EQ(cells[8], (CellColours{0xFF0000, 0x0000FF}));
  EXPECT_EQ(cells[23], (CellColours{0xFFFFFF, 0xFFFFFF}));
  EXPECT_EQ(count_of(out, "\x1b[1;1H"), 1);
  EXPECT_NE(out.find("\x1b[2;1H\x1b[48;2;0;0;255m\x1b[38;2;255;0;0m\u2580"), std::string::npos)
      << out;
}

TEST(CellPicture, SendsNothingForAnUnchangedFrameAndOneCellForOneChange) {
  CellPicture picture;
  picture.resize(8, 3);
  std::string out;
  auto screen = quadrants(0x102030, 0x102030, 0x102030, 0x102030);
  picture.draw(screen, out);
  out.clear();
  picture.draw(screen, out);
  EXPECT_EQ(out, "");
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) screen.pixels[y * 320 + x] = 0xFFFFFF;  // cell (0, 0) only
  }
  picture.draw(screen, out);
  EXPECT_EQ(count_of(out, "H"), 1) << out;
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos) << out;
  picture.resize(8, 3);  // after a resize every cell is sent again
  out.clear();
  picture.draw(screen, out);
  EXPECT_EQ(count_of(out, " ") + count_of(out, "\u2580"), 24);
}

// --- the end screen as text

TEST(EndScreen, CodePage437AsUnicode) {
  const std::vector<std::pair<u8, std::u32string>> cases = {
      {0x00, U" "}, {0x01, U"☺"}, {0x41, U"A"}, {0x7F, U"⌂"}, {0x80, U"Ç"}, {0xB0, U"░"},
      {0xC9, U"╔"}, {0xDB, U"█"}, {0xE1, U"ß"}, {0xFE, U"■"}, {0xFF, U" "},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(cp437_to_unicode(code), expected[0]) << int(code);
  }
  std::string utf8;
  append_utf8(utf8, U'╔');
  EXPECT_EQ(utf8, "\u2554");
}

TEST(EndScreen, CellsInTheirColoursAndTheCursorWhereTheConsoleLeftIt) {
  std::vector<u8> text(4000);
  for (std::size_t i = 0; i < text.size(); i += 2) text[i] = 0x20, text[i + 1] = 0x07;
  const std::string hello = "\xC9Hi";
  for (std::size_t i = 0; i < hello.size(); ++i) {
    text[i * 2] = static_cast<u8>(hello[i]);
    text[i * 2 + 1] = 0x1E;  // yellow on blue
  }
  const auto& dac = default_palette_text();
  const std::string out = text_screen_as_text(text, dac, 80, 23, 5);
  EXPECT_EQ(out.rfind("\r\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m\u2554Hi\x1b[38;2;170;170;170m"
                      "\x1b[48;2;0;0;0m ",
                      0),
            0u)
      << out.substr(0, 120);
  EXPECT_EQ(count_of(out, "\r\n"), 24);
  EXPECT_TRUE(out.ends_with("\x1b[0m\r\x1b[1A\x1b[5C")) << out.substr(out.size() - 20);
  // Cut to a narrow terminal: 10 cells a row.
  const std::string narrow = text_screen_as_text(text, dac, 10, 24, 0);
  EXPECT_EQ(count_of(narrow, " "), 25 * 10 - 3);
}

}  // namespace
}  // namespace sp
