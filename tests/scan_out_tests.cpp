// The scan-out: which row each scan line shows, the colour numbers and their colours, and text
// drawn again whenever what it shows changed, for a scan-out that is kept from frame to frame.
#include "screen/scan_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"

namespace sp {
namespace {

// The first pixel of each text cell of row 0, as the characters of a string: '#' the foreground's
// number, '.' the background's, '?' another.
std::string first_row(const ScanOut& scan_out, u8 fg, u8 bg, int cells) {
  std::string s;
  for (int c = 0; c < cells; ++c) {
    const u8 n = scan_out.line(0)[c * 9];
    s += n == fg ? '#' : n == bg ? '.' : '?';
  }
  return s;
}

TEST(ScanOut, Mode13LinesShowTheRowsOfTheSplitAndColoursAreTheDacs) {
  Pc pc;
  pc.bios_set_video_mode(0x13);
  for (int y = 0; y < 200; ++y)
    pc.memory().write8(Pc::kVgaSegment, static_cast<u16>(y * 320), u8(y));
  ScanOut scan_out;
  VideoState video = pc.video();
  video.line_compare = 101;
  video.display_start = 0x7FFF;  // the upper window blank
  scan_out.take(video);
  EXPECT_FALSE(scan_out.text());
  EXPECT_EQ(scan_out.width(), 320);
  EXPECT_EQ(scan_out.source_row(0), ScanOut::kBlankRow);
  EXPECT_EQ(scan_out.source_row(100), ScanOut::kBlankRow);
  EXPECT_EQ(scan_out.source_row(101), 0);
  EXPECT_EQ(scan_out.source_row(104), 1);
  EXPECT_EQ(scan_out.line(0)[0], 0);
  EXPECT_EQ(scan_out.line(104)[0], 1);
  EXPECT_EQ(scan_out.line(399)[0], 149);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(scan_out.colours()[i], dac_colour(video.dac, u8(i))) << i;
    EXPECT_EQ(scan_out.dac_register(u8(i)), i);
  }
}

TEST(ScanOut, TextFollowsItsCellsTheBlinkPhaseAndTheModeFromFrameToFrame) {
  Pc pc;
  Memory& memory = pc.memory();
  memory.write8(Pc::kTextSegment, 0, 0xDB);  // a full block
  memory.write8(Pc::kTextSegment, 1, 0x9E);  // blinking yellow on bright blue
  ScanOut scan_out;
  ComposeOptions options;
  scan_out.take(pc.video(), options);
  EXPECT_TRUE(scan_out.text());
  EXPECT_EQ(scan_out.width(), 720);
  EXPECT_EQ(scan_out.source_row(399), 24);
  EXPECT_EQ(scan_out.dac_register(14), 62);
  EXPECT_EQ(scan_out.colours()[14], dac_colour(pc.dac(), 62));
  EXPECT_EQ(first_row(scan_out, 14, 0, 2), "#.");
  memory.write8(Pc::kTextSegment, 2, 0xDB);
  memory.write8(Pc::kTextSegment, 3, 0x0E);
  scan_out.take(pc.video(), options);
  EXPECT_EQ(first_row(scan_out, 14, 0, 2), "##");
  options.blink = true;
  options.blink_visible = false;
  scan_out.take(pc.video(), options);
  EXPECT_EQ(scan_out.line(0)[0], 1);  // hidden: the background, blue without bit 7
  options.blink_visible = true;
  scan_out.take(pc.video(), options);
  EXPECT_EQ(scan_out.line(0)[0], 14);
  pc.bios_set_video_mode(0x13);
  scan_out.take(pc.video(), options);
  EXPECT_EQ(scan_out.width(), 320);
  pc.bios_set_video_mode(0x03);
  scan_out.take(pc.video(), options);
  EXPECT_EQ(scan_out.line(0)[0], 0);  // the mode set's blank cell, black background
}

TEST(ScanOut, TextCellColoursFollowTheBlinkSetting) {
  struct Case {
    const char* name;
    u8 attribute;
    bool blink;
    bool visible;
    TextCellColours want;
  };
  const Case cases[] = {
      {"bright background without blink", 0x9E, false, true, {14, 9}},
      {"blink: eight backgrounds", 0x9E, true, true, {14, 1}},
      {"blink, hidden phase", 0x9E, true, false, {1, 1}},
      {"no bit 7, hidden phase", 0x1E, true, false, {14, 1}},
  };
  for (const Case& c : cases) {
    const TextCellColours got = text_cell_colours(c.attribute, {nullptr, c.blink, c.visible});
    EXPECT_EQ(got.foreground, c.want.foreground) << c.name;
    EXPECT_EQ(got.background, c.want.background) << c.name;
  }
}

}  // namespace
}  // namespace sp
