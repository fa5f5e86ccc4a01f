#include "host/terminal_style.h"

#include <gtest/gtest.h>

#include <array>

namespace sp {
namespace {

struct DepthCase {
  const char* name;
  const char* no_color;
  const char* colorterm;
  const char* term;
  bool picture;
  ColourDepth depth;
};

class ColourDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepthTest, FromTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(colour_depth(c.no_color, c.colorterm, c.term, c.picture), c.depth);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ColourDepthTest,
    testing::Values(
        DepthCase{"truecolor", nullptr, "truecolor", "xterm", false, ColourDepth::kTrueColour},
        DepthCase{"colorterm_24bit", nullptr, "24bit", nullptr, false, ColourDepth::kTrueColour},
        DepthCase{"term_256color", nullptr, nullptr, "xterm-256color", false, ColourDepth::k256},
        DepthCase{"plain_xterm", nullptr, nullptr, "xterm", false, ColourDepth::k16},
        DepthCase{"linux_console", nullptr, "", "linux", false, ColourDepth::k16},
        DepthCase{"no_color", "1", "truecolor", "xterm-256color", false, ColourDepth::kNone},
        DepthCase{"no_color_empty_is_unset", "", "truecolor", nullptr, false,
                  ColourDepth::kTrueColour},
        DepthCase{"no_color_picture_keeps_colour", "1", nullptr, "xterm-256color", true,
                  ColourDepth::k256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalStyle, ColoursAtEachDepth) {
  std::string out;
  append_colour(out, ColourDepth::kTrueColour, false, 0xAA5500);
  EXPECT_EQ(out, "\x1b[38;2;170;85;0m");
  out.clear();
  append_colour(out, ColourDepth::kNone, true, 0xAA5500);
  EXPECT_EQ(out, "");
  // The VGA's 16 text colours are the 16 standard colours exactly: brown is yellow (33),
  // bright white a bright background (107).
  out.clear();
  append_colour(out, ColourDepth::k16, false, 0xAA5500);
  append_colour(out, ColourDepth::k16, true, 0xFFFFFF);
  append_colour(out, ColourDepth::k16, false, 0x0000AA);
  EXPECT_EQ(out, "\x1b[33m\x1b[107m\x1b[34m");
  // 256 colours: pure colours land on the cube, greys on the grey ramp.
  out.clear();
  append_colour(out, ColourDepth::k256, false, 0xFF0000);
  append_colour(out, ColourDepth::k256, true, 0x808080);
  append_colour(out, ColourDepth::k256, false, 0x000000);
  EXPECT_EQ(out, "\x1b[38;5;196m\x1b[48;5;244m\x1b[38;5;16m");
}

TEST(TerminalStyle, CharsetOfTheLocale) {
  EXPECT_EQ(charset_of("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(charset_of("utf8"), Charset::kUtf8);
  EXPECT_EQ(charset_of("IBM437"), Charset::kCp437);
  EXPECT_EQ(charset_of("ANSI_X3.4-1968"), Charset::kAscii);  // the C locale
  EXPECT_EQ(charset_of("ISO-8859-1"), Charset::kAscii);
}

TEST(TerminalStyle, TextForEachCharset) {
  const std::array<u8, 8> dos = {'H', 0x82, 0xC9, 0xCD, 0xDB, '\r', '\n', 0x01};
  EXPECT_EQ(terminal_text(dos, Charset::kUtf8),
            "H\xC3\xA9\xE2\x95\x94\xE2\x95\x90\xE2\x96\x88\r\n"
            "\xE2\x98\xBA");
  EXPECT_EQ(terminal_text(dos, Charset::kCp437), std::string(dos.begin(), dos.end()));
  EXPECT_EQ(terminal_text(dos, Charset::kAscii), "He+=#\r\no");
  // Every byte has a single printable ASCII stand-in.
  for (int code = 0; code < 256; ++code) {
    std::string out;
    append_character(out, Charset::kAscii, static_cast<u8>(code));
    ASSERT_EQ(out.size(), 1u) << code;
    EXPECT_TRUE(out[0] >= 0x20 && out[0] < 0x7F) << code;
  }
}

}  // namespace
}  // namespace sp
