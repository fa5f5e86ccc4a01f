// Every limit of the show format, each broken once, with the exact message a user reads.
#include <gtest/gtest.h>

#include "show/builder.h"
#include "show/validate.h"

namespace sp {
namespace {

// Keeps the texts of one kind in the order validate_show found them, so a test can compare errors
// without the warnings beside them.
std::vector<std::string> texts(const std::vector<Finding>& findings, Finding::Kind kind) {
  std::vector<std::string> out;
  for (const auto& f : findings) {
    if (f.kind == kind) out.push_back(finding_text(f));
  }
  return out;
}

std::vector<Finding> check(const ShowBuilder& b) {
  return validate_show(b.image());
}

// The base of the cases below: they change this show, so a reported error comes from the change.
// Warnings must be absent too.
TEST(Validate, TheBuildersShowIsValid) {
  EXPECT_TRUE(check(ShowBuilder()).empty());
}

// A change to the valid show and the exact error texts expected from it, in order. An empty list
// marks a case that looks wrong but is allowed.
struct Limit {
  const char* name;
  std::function<void(ShowBuilder&)> make;
  std::vector<std::string> errors;
};

void PrintTo(const Limit& c, std::ostream* os) {
  *os << c.name;
}

class BrokenLimit : public testing::TestWithParam<Limit> {};

// The whole list is compared, so a second error caused by the same change fails the test. Warnings
// are left out, as several scripts here change the speed from pass to pass.
TEST_P(BrokenLimit, IsReportedOnce) {
  ShowBuilder b;
  GetParam().make(b);
  EXPECT_EQ(texts(check(b), Finding::Kind::kError), GetParam().errors);
}

const u8 R = 0xE7;  // RESTART

// Most cases keep the other limits intact so that only the intended message appears. Numbers in
// the messages can be worked out from the inputs: a glyph cell at 63,000 ends after 7 further
// lines of 320 and 8 pixels, at 65,248, and 7 is no divisor of 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLimit,
    testing::Values(
        Limit{"GlyphHeight51",
              [](auto& b) { b.glyph_size(8, 51); },
              {"glyph_height is 51; at most 50 (one row step per glyph row)"}},
        Limit{
            "GlyphHeight0", [](auto& b) { b.glyph_size(8, 0); }, {"glyph_height is 0; at least 1"}},
        Limit{"GlyphWidth0", [](auto& b) { b.glyph_size(0, 8); }, {"glyph_width is 0; at least 1"}},
        Limit{"GlyphWidth256",
              [](auto& b) {
                // Speed 1 keeps width + speed at 256 + 1 = 257, just within that limit, so only
                // the width itself is reported.
                b.glyph_size(256, 1).script(std::vector<u8>{'A', R}).scroll_speed(1);
              },
              {"glyph_width is 256; at most 255 (glyph_progress counts in 8 bits)"}},
        Limit{"WidthPlusSpeed",
              [](auto& b) { b.glyph_size(255, 1).scroll_speed(3); },
              {"script byte 0: glyph_width + scroll_speed is 255 + 3; at most 257 (glyph_progress "
               "counts in 8 bits)"}},
        Limit{
            "ScrollBuffer",
            [](auto& b) {
              b.glyph_size(100, 50);
              // The number of offsets is the scroller's width. 541 is one too many: 540 columns
              // would give (540 + 100) × 50 = 32,000, which still fits.
              b.path(std::vector<u16>(541, 0));
            },
            {"(scroller_width + glyph_width) × glyph_height is (541 + 100) × 50 = 32,050; at most "
             "32,000 (the scroll buffer)"}},
        Limit{"ScrollerWidth0",
              [](auto& b) { b.path(std::vector<u16>{}); },
              {"scroller_width is 0; at least 1"}},
        Limit{"PathLeavesTheScreen",
              [](auto& b) {
                // Row 0 of the column still fits at 63,990; row 1 lies 320 further on, at 64,310,
                // and is the one named.
                b.path(std::vector<u16>{0, 63990});
              },
              {"column_offsets[1] is 63,990: glyph row 1 of that column lands at offset 64,310; "
               "below 64,000 (the FrameBuffer)"}},
        Limit{"GlyphCellOutsideTheSheet",
              [](auto& b) { b.glyph_offset('A', 63000); },
              {"glyph_offsets[0x41] is 63,000: the 8 × 8 cell ends at 65,248; at most 64,000 (the "
               "font sheet)"}},
        Limit{"EndScreenLength",
              [](auto& b) { b.end_screen({}, 4001); },
              {"end_screen_length is 4,001; at most 4,000 (the end screen)"}},
        Limit{"ExitTextWithoutDollar",
              [](auto& b) { b.exit_text(std::string(50, 'x')); },
              {"exit_text has no \"$\" within its 50 bytes; DOS prints up to the first \"$\""}},
        Limit{"TileRow10",
              [](auto& b) {
                // The high four bits of 0xA3 are 10, one past the last tile row. Entry 0 is valid,
                // so the message must name index 1.
                b.tile_order_out(std::vector<u8>{0x00, 0xA3});
              },
              {"tile_order_out[1] is 0xA3: tile row 10; tile rows are 0 to 9"}},
        Limit{"OpeningSlideStep",
              [](auto& b) { b.slide_steps(7, 1); },
              {"opening_slide_step is 7; at least 1 and a divisor of 400 (the slide must meet "
               "split line 0)"}},
        Limit{"ClosingSlideStep",
              [](auto& b) { b.slide_steps(1, 32768); },
              {"closing_slide_step is 32,768; from 1 to 32,767"}},
        Limit{"ClosingSlideStep0",
              [](auto& b) { b.slide_steps(1, 0); },
              {"closing_slide_step is 0; from 1 to 32,767"}},
        Limit{"LastCycle",
              [](auto& b) { b.data16(field::kLastCycle, 20); },
              {"last_cycle is 20; from -1 to 19 (at most 20 cycles)"}},
        Limit{"NoRestart",
              [](auto& b) { b.script(std::vector<u8>(4000, 'A')); },
              {"script has no RESTART within its 4,000 bytes (read from byte 0, parameters "
               "belonging to their codes)"}},
        Limit{"NoGlyphBeforeRestart",
              [](auto& b) {
                // The speed goes up and down again, so the missing glyph is the only error.
                b.script(std::vector<u8>{0xF2, 0xF3, R});
              },
              {"script has no glyph code before its first RESTART at byte 2; the player would "
               "read it without end"}},
        Limit{"RestartInsideAParameter",
              [](auto& b) {
                // 0xFA takes three parameter bytes, so the first R is a number, the end colour
                // 231, and only the last byte restarts the script.
                b.script(std::vector<u8>{'A', 0xFA, 1, R, 0, R});
              },
              {}},
        Limit{"SpeedBelowZero",
              [](auto& b) {
                // The builder's speed is 2, so the three codes take it to 1, 0 and -1, and the
                // third, at byte 2, is the one reported.
                b.script(std::vector<u8>{0xF3, 0xF3, 0xF3, 'A', R});
              },
              {"script byte 2: SLOW_DOWN takes scroll_speed to -1; never below 0"}},
        Limit{"SpeedBelowZeroBetweenTwoGlyphs",
              [](auto& b) {
                // The speed goes 1, 0, -1, 0, 1 and is back in range when 'C' comes. The check
                // therefore has to follow each code, not only the speed at each glyph.
                b.scroll_speed(1).script(std::vector<u8>{'A', 'B', 0xF3, 0xF3, 0xF2, 0xF2, 'C', R});
              },
              {"script byte 3: SLOW_DOWN takes scroll_speed to -1; never below 0"}},
        Limit{"StoredSpeedAboveTheUsedSize",
              [](auto& b) {
                // 0xF3 lowers the speed to 9 before the first glyph, yet the stored 10 is an error
                // by itself.
                b.glyph_size(1, 1).scroll_speed(10).script(std::vector<u8>{0xF3, 'A', R});
              },
              {"scroll_speed is 10; at most the used size 9 of the scroll buffer"}},
        Limit{"SpeedAboveTheUsedSize",
              [](auto& b) {
                // From speed 2, byte 0 gives 3 and byte 7 gives 10, the first above 9. The codes
                // after it go on up to 129 without a further message, and 1 + 129 stays below the
                // width and speed limit of 257.
                std::vector<u8> s(127, 0xF2);
                s.push_back('A');
                s.push_back(R);
                b.glyph_size(1, 1).script(s);
              },
              {"script byte 7: SPEED_UP takes scroll_speed to 10; at most the used size 9 of the "
               "scroll buffer"}},
        Limit{"SpeedAboveTheUsedSizeBetweenTwoGlyphs",
              [](auto& b) {
                std::vector<u8> s{'A'};
                // Bytes 1 to 8 raise the speed from 2 to 10, and the eight 0xF3 bring it back to 2
                // before 'B', so only the peak between the glyphs is wrong.
                s.insert(s.end(), 8, 0xF2);
                s.insert(s.end(), 8, 0xF3);
                s.insert(s.end(), {'B', R});
                b.glyph_size(1, 1).scroll_speed(2).script(s);
              },
              {"script byte 8: SPEED_UP takes scroll_speed to 10; at most the used size 9 of the "
               "scroll buffer"}},
        // Active entries stored in the image: each field as CYCLE_ADD writes it.
        Limit{"StoredCycleOfZeroBytes",
              [](auto& b) {
                // The four numbers are first_colour, start_offset, end_offset and byte_length.
                // last_cycle is the index of the last active entry, so 0 means one entry is
                // checked.
                b.cycle_entry(0, {0, 0, 0, 0}).data16(field::kLastCycle, 0);
              },
              {"cycle entry 0 (of last_cycle 0): end_offset is 0; above start_offset 0 (a range "
               "holds at least one colour)",
               "cycle entry 0 (of last_cycle 0): byte_length is 0; at least 3 (one colour)"}},
        Limit{"StoredCycleWithAWrongStartOffset",
              [](auto& b) {
                // Entry 0 is right: colour 1 starts at 3, and 9 - 3 is 6. In entry 1 the length 5
                // agrees with 18 - 13, so only the start offset, which should be 4 × 3 = 12, is
                // reported.
                b.cycle_entry(0, {1, 3, 9, 6}).cycle_entry(1, {4, 13, 18, 5});
                b.data16(field::kLastCycle, 1);
              },
              {"cycle entry 1 (of last_cycle 1): start_offset is 13; first_colour × 3 is 12"}},
        Limit{"StoredCycleEndingPastThePalette",
              [](auto& b) {
                // 768 - 30 is 738, so the length agrees and only the end is wrong: it would be
                // colour 256.
                b.cycle_entry(0, {10, 30, 768, 738}).data16(field::kLastCycle, 0);
              },
              {"cycle entry 0 (of last_cycle 0): end_offset is 768; a multiple of 3 up to 765 "
               "(end colour × 3, end colour at most 255)"}},
        Limit{"StoredCycleWithAWrongLength",
              [](auto& b) {
                // 0xFFFD is read as the unsigned 65,533, so it passes the minimum of 3 and fails
                // only against 36 - 30 = 6.
                b.cycle_entry(0, {10, 30, 36, 0xFFFD}).data16(field::kLastCycle, 0);
              },
              {"cycle entry 0 (of last_cycle 0): byte_length is 65,533; end_offset − start_offset "
               "is 6"}},
        Limit{"StoredCycleFromColour255",
              [](auto& b) {
                // 255 × 3 is 765, so the start offset is right. The range is empty, though, and
                // that breaks three other rules at once, each with its own message.
                b.cycle_entry(0, {255, 765, 765, 0}).data16(field::kLastCycle, 0);
              },
              {"cycle entry 0 (of last_cycle 0): first_colour is 255; at most 254 (a range ends "
               "before colour 256)",
               "cycle entry 0 (of last_cycle 0): end_offset is 765; above start_offset 765 (a "
               "range holds at least one colour)",
               "cycle entry 0 (of last_cycle 0): byte_length is 0; at least 3 (one colour)"}},
        Limit{"InactiveEntriesAreNotRead",
              [](auto& b) {
                // Entry 1 is the faulty one from the wrong start offset case, but with last_cycle
                // 0 it is not active and must be ignored.
                b.cycle_entry(0, {1, 3, 9, 6}).cycle_entry(1, {4, 13, 18, 5});
                b.data16(field::kLastCycle, 0);
              },
              {}},
        Limit{
            "TwentyFirstCycle",
            [](auto& b) {
              std::vector<u8> s;
              // Each CYCLE_ADD takes 4 bytes, the code and three parameters, so the 21st starts at
              // byte 20 × 4 = 80.
              for (int i = 0; i < 21; ++i) s.insert(s.end(), {0xFA, 1, 2, 0});
              s.insert(s.end(), {'A', R});
              b.script(s);
            },
            {"script byte 80: CYCLE_ADD makes a 21st active cycle; at most 20 are active at once"}},
        Limit{"RemovalWithNoneActive",
              [](auto& b) {
                b.script(std::vector<u8>{'A', 0xFC, R});
              },
              {"script byte 1: CYCLE_DROP with no active cycle; a cycle must be active to be "
               "removed"}},
        Limit{
            "EmptyCycleRange",
            [](auto& b) {
              // The end colour is not part of the range, so 9 to 9 holds no colour.
              b.script(std::vector<u8>{0xFA, 9, 9, 0, 'A', 0xFB, R});
            },
            {"script byte 0: CYCLE_ADD from colour 9 to 9; first_colour must be below end_colour"}},
        Limit{"CopyPastColour255",
              [](auto& b) {
                // Colours 0 and 1 would go to 255 and 256, and the second of these does not exist.
                b.script(std::vector<u8>{0xFD, 0, 2, 255, 'A', R});
              },
              {"script byte 0: PALETTE_COPY of 2 colours to colour 255 runs past colour 255"}},
        Limit{"EmptyCopyRange",
              [](auto& b) {
                b.script(std::vector<u8>{0xFD, 5, 5, 0, 'A', R});
              },
              {"script byte 0: PALETTE_COPY from colour 5 to 5; source_first must be below "
               "source_end"}}),
    [](const auto& info) { return info.param.name; });

TEST(Validate, AParameterByteThatEqualsRestartIsANumber) {
  ShowBuilder b;
  // 0xE7 and 0xE8 are the colours 231 and 232 here, a valid range of one colour. 0xFB takes the
  // cycle away again before the restart; a cycle left over would bring the warning of the next
  // test.
  b.script(std::vector<u8>{0xFA, 0xE7, 0xE8, 0, 'A', 0xFB, R});
  EXPECT_TRUE(check(b).empty());
}

TEST(Validate, APassThatChangesSpeedOrCyclesIsAWarningOnly) {
  ShowBuilder b;
  // One pass raises the speed by 1 and leaves one more cycle active. The first pass is within all
  // limits, so these are warnings, not errors.
  b.script(std::vector<u8>{0xF2, 'A', 0xFA, 1, 2, 0, R});
  const auto findings = check(b);
  EXPECT_TRUE(texts(findings, Finding::Kind::kError).empty());
  EXPECT_EQ(texts(findings, Finding::Kind::kWarning),
            (std::vector<std::string>{
                "one pass of the script changes scroll_speed by 1; after enough passes it breaks "
                "the speed limits",
                "one pass of the script changes the number of active cycles by 1; after enough "
                "passes it breaks the cycle limits"}));
}

TEST(Validate, ManyBadGlyphCellsAreCountedAfterTheFirstFew) {
  ShowBuilder b;
  std::vector<u8> s;
  // Twelve glyphs, 'A' to 'L', each with a cell that starts 10 bytes before the end of the sheet
  // and so runs past it. The script uses them all.
  for (u8 c = 'A'; c < 'A' + 12; ++c) {
    b.glyph_offset(c, 63990);
    s.push_back(c);
  }
  s.push_back(R);
  b.script(s);
  const auto errors = texts(check(b), Finding::Kind::kError);
  // Eight cells get a message of their own and the ninth text counts the rest: 12 - 8 = 4.
  ASSERT_EQ(errors.size(), 9u);
  EXPECT_EQ(errors.back(), "and 4 more glyph cells outside the font sheet");
}

}  // namespace
}  // namespace sp
