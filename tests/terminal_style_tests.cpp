/*
 * Checks how the terminal host picks its colour depth and character set. The depth cases form a
 * table, each row run as a test of its own and named by its first field; the character sets are
 * checked directly by codeset name.
 */
#include "host/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <array>

namespace sp {
namespace {

// The three strings stand for environment variables: nullptr is an unset one, "" one that is set
// but empty.
struct DepthCase {
  const char* name;
  const char* no_color;
  const char* colorterm;
  const char* term;
  bool picture;
  ColourDepth depth;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepthTest, FromTheEnvironment) {
  const auto& c = GetParam();
  EXPECT_EQ(colour_depth(c.no_color, c.colorterm, c.term, c.picture), c.depth);
}

// COLORTERM outranks TERM, and a non-empty no_color outranks both, except when a picture is to be
// drawn.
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

TEST(TerminalStyle, CharsetOfTheLocale) {
  EXPECT_EQ(charset_of("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(charset_of("utf8"), Charset::kUtf8);
  EXPECT_EQ(charset_of("IBM437"), Charset::kCp437);
  EXPECT_EQ(charset_of("ANSI_X3.4-1968"), Charset::kAscii);  // the C locale
  // Latin-1 has more than ASCII, yet falls back to it.
  EXPECT_EQ(charset_of("ISO-8859-1"), Charset::kAscii);
}

}  // namespace
}  // namespace sp
