#include "screen/ansi_colour.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace sp {
namespace {

TEST(AnsiColour, AtEachDepth) {
  std::string out;
  append_ansi_colour(out, false, 0xAA5500, ColourDepth::kTrueColour);
  EXPECT_EQ(out, "\x1b[38;2;170;85;0m");
  out.clear();
  append_ansi_colour(out, true, 0xAA5500, ColourDepth::kNone);
  EXPECT_EQ(out, "");
  // The VGA's 16 text colours are the 16 standard colours exactly: brown is yellow (33),
  // bright white a bright background (107).
  out.clear();
  append_ansi_colour(out, false, 0xAA5500, ColourDepth::k16);
  append_ansi_colour(out, true, 0xFFFFFF, ColourDepth::k16);
  append_ansi_colour(out, false, 0x0000AA, ColourDepth::k16);
  EXPECT_EQ(out, "\x1b[33m\x1b[107m\x1b[34m");
  // 256 colours: pure colours land on the cube, greys on the grey ramp.
  out.clear();
  append_ansi_colour(out, false, 0xFF0000, ColourDepth::k256);
  append_ansi_colour(out, true, 0x808080, ColourDepth::k256);
  append_ansi_colour(out, false, 0x000000, ColourDepth::k256);
  EXPECT_EQ(out, "\x1b[38;5;196m\x1b[48;5;244m\x1b[38;5;16m");
}

}  // namespace
}  // namespace sp
