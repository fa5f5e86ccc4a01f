// The emulated PC: DAC, CRTC, mode sets, the start screen, the DOS console, and the marks of
// what memory's writers wrote.
#include <gtest/gtest.h>

#include "pc/default_palettes.h"
#include "pc/pc.h"
#include "pc/standard_output.h"
#include "util/crc32.h"

namespace sp {
namespace {

// A text cell is two bytes, character then attribute, hence the * 2. Trailing spaces are cut, so a
// blank row gives an empty string.
std::string row_text(const Pc& pc, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += static_cast<char>(pc.text_screen()[(row * 80 + c) * 2]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Goes through the DOS print call, with the text at 3000:0000. The text must hold no '$', which
// would end it early, and must leave room for the closing '$' within one segment, as offsets are
// cut to 16 bits.
void print(Pc& pc, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    pc.memory().write8(0x3000, static_cast<u16>(i), text[i]);
  pc.memory().write8(0x3000, static_cast<u16>(text.size()), '$');
  pc.dos_print_dollar_text({0x3000, 0});
}

TEST(Dac, KeepsSixBitsAndWrapsItsIndexAndDropsAnIncompleteTriple) {
  Pc pc;
  pc.out8(0x3C8, 255);
  // Three bytes fill one register. FF and 40 lose their top two bits and become 3F and 00; 1, 2, 3
  // go to register 0, and 9, 9 wait for a third byte.
  for (u8 v : {0xFF, 0x40, 0x3F, 1, 2, 3, 9, 9}) pc.out8(0x3C9, v);
  EXPECT_EQ(pc.dac()[765], 0x3F);
  EXPECT_EQ(pc.dac()[766], 0x00);
  EXPECT_EQ(pc.dac()[767], 0x3F);
  EXPECT_EQ(pc.dac()[0], 1);  // the index wrapped from 255 to 0
  EXPECT_EQ(pc.dac()[2], 3);
  EXPECT_EQ(pc.dac()[3], default_palette_text()[3]);  // 9, 9 never completed a register
}

TEST(Dac, BlockMoveMatchesSingleWrites) {
  Pc a, b;
  for (u16 i = 0; i < 300; ++i) a.memory().write8(0x3000, i, static_cast<u8>(i * 7));
  b.memory().write8(0, 0, 0);
  for (u16 i = 0; i < 300; ++i) b.memory().write8(0x3000, i, static_cast<u8>(i * 7));
  a.out8(0x3C8, 250);
  // 299 bytes are 99 whole triples and two bytes over. Starting at register 250, the move wraps
  // past 255 and stops inside a triple.
  a.outsb(0x3C9, {0x3000, 0}, 299);
  b.out8(0x3C8, 250);
  for (u16 i = 0; i < 299; ++i) b.out8(0x3C9, static_cast<u8>(i * 7));
  EXPECT_TRUE(std::equal(a.dac().begin(), a.dac().end(), b.dac().begin()));
}

TEST(Crtc, LineCompareHasTenBitsOverThreeRegisters) {
  Pc pc;
  pc.bios_set_video_mode(0x13);
  EXPECT_EQ(pc.line_compare(), 0x3FF);
  pc.out8(0x3D4, 0x18);
  pc.out8(0x3D5, 0x34);
  pc.out8(0x3D4, 0x07);
  // Bit 8 of the line compare is bit 4 of register 07h. Reading the register first keeps its other
  // bits; bit 9 lives elsewhere and stays set, so 3FF becomes 234.
  pc.out8(0x3D5, pc.in8(0x3D5) & ~0x10);
  EXPECT_EQ(pc.line_compare(), 0x234);
  // A word write sends the low byte to the index port and the high byte to the data port after it:
  // 7F goes to register 0Ch.
  pc.out16(0x3D4, 0x7F0C);
  pc.out16(0x3D4, 0xFF0D);
  EXPECT_EQ(pc.display_start(), 0x7FFF);
}

TEST(ModeSet, Graphics) {
  Pc pc;
  // Leaves a byte in video memory so that the zero read below shows the mode set cleared it.
  pc.memory().write8(Pc::kVgaSegment, 100, 9);
  pc.bios_set_video_mode(0x13);
  EXPECT_EQ(pc.video_mode(), 0x13);
  EXPECT_EQ(pc.frame_buffer()[100], 0);
  const auto& p = default_palette_256();
  EXPECT_TRUE(std::equal(p.begin(), p.end(), pc.dac().begin()));
  // Spot checks of the table: an EGA colour, a grey, the first and last hue-circle runs, black.
  EXPECT_EQ((std::array{p[6 * 3], p[6 * 3 + 1], p[6 * 3 + 2]}), (std::array<u8, 3>{42, 21, 0}));
  EXPECT_EQ(p[23 * 3], 24);
  EXPECT_EQ((std::array{p[33 * 3], p[33 * 3 + 1], p[33 * 3 + 2]}), (std::array<u8, 3>{16, 0, 63}));
  EXPECT_EQ((std::array{p[247 * 3], p[247 * 3 + 1], p[247 * 3 + 2]}),
            (std::array<u8, 3>{11, 12, 16}));
  EXPECT_EQ(p[250 * 3 + 1], 0);
}

TEST(ModeSet, TextBlanksTheScreenAndLoadsTheSixtyFourColours) {
  Pc pc;
  // Graphics mode first, so that the text mode has another screen and palette to replace.
  pc.bios_set_video_mode(0x13);
  pc.bios_set_video_mode(0x03);
  EXPECT_EQ(pc.text_screen()[0], 0x20);
  // Byte 3999 is the attribute of the last cell, 80 * 25 * 2 - 1.
  EXPECT_EQ(pc.text_screen()[3999], 0x07);
  const auto& p = pc.dac();
  EXPECT_EQ((std::array{p[20 * 3], p[20 * 3 + 1], p[20 * 3 + 2]}), (std::array<u8, 3>{42, 21, 0}));
  EXPECT_EQ((std::array{p[63 * 3], p[63 * 3 + 1], p[63 * 3 + 2]}), (std::array<u8, 3>{63, 63, 63}));
  EXPECT_EQ(p[64 * 3], 0);
  EXPECT_EQ(pc.cursor_row(), 0);
}

TEST(Dos, PromptShowsTheProgramName) {
  Pc pc;
  // The directory and the last extension go and the rest is put in upper case, so the inner dot of
  // my.show stays.
  pc.boot_dos(dos_program_name("shows/my.show.exe"));
  EXPECT_EQ(row_text(pc, 0), "C:\\>MY.SHOW");
  EXPECT_EQ(pc.cursor_row(), 1);
  EXPECT_EQ(pc.cursor_column(), 0);
}

TEST(Dos, ProgramName) {
  EXPECT_EQ(dos_program_name("demo.exe"), "DEMO");
  // The name is cut to the eight characters DOS allows.
  EXPECT_EQ(dos_program_name("/a/b/longfilename.exe"), "LONGFILE");
  EXPECT_EQ(dos_program_name("noext"), "NOEXT");
  EXPECT_EQ(dos_program_name("a.b.c"), "A.B");
  EXPECT_EQ(dos_program_name("Ünï.exe"), "\xc3\x9cN\xc3\xaf");  // only a-z change case
}

TEST(Console, ControlBytesMoveTheCursorAsDosDoes) {
  Pc pc;
  // The tab moves from column 2 to 8. c lands there, the backspace steps back and d replaces it;
  // the bell moves nothing and e follows in column 9. After the carriage return Z replaces a, and
  // the line feed keeps column 1, which is where '!' goes.
  print(pc, "ab\tc\bd\ae\rZ\n!");
  EXPECT_EQ(row_text(pc, 0), "Zb      de");
  EXPECT_EQ(row_text(pc, 1), " !");
  EXPECT_EQ(pc.cursor_row(), 1);
  EXPECT_EQ(pc.cursor_column(), 2);
  // Standard output keeps the bytes as sent, control bytes included, whatever the screen made of
  // them.
  EXPECT_EQ(pc.standard_output().text(), "ab\tc\bd\ae\rZ\n!");
}

TEST(Console, WrapsAtColumn80AndScrollsAtTheBottomAtOnce) {
  Pc pc;
  std::string text = "top";
  // 24 line feeds take the cursor from row 0 to row 24 without a scroll, so the one scroll comes
  // from the 80 x's, moving them to row 23 and "top" off the screen.
  for (int i = 0; i < 24; ++i) text += "\r\n";
  text += std::string(80, 'x');  // fills row 24: the wrap scrolls at once
  print(pc, text);
  EXPECT_EQ(row_text(pc, 0), "");
  EXPECT_EQ(row_text(pc, 23), std::string(80, 'x'));
  EXPECT_EQ(row_text(pc, 24), "");
  EXPECT_EQ(pc.cursor_row(), 24);
  EXPECT_EQ(pc.cursor_column(), 0);
}

TEST(Console, TabAtColumn79WritesOneSpaceAndWraps) {
  Pc pc;
  // One space from column 79 reaches the end of the row, so z starts row 1 instead of standing at
  // a later tab stop.
  print(pc, std::string(79, 'y') + "\tz");
  EXPECT_EQ(row_text(pc, 1), "z");
}

TEST(Console, ATextWithoutDollarEndsAfterOneSegment) {
  Pc pc;
  // The counter is 32 bits wide because a 16-bit one would never reach 0x10000 and the loop would
  // not end.
  for (u32 i = 0; i < 0x10000; ++i) pc.memory().write8(0x3000, static_cast<u16>(i), 'q');
  pc.dos_print_dollar_text({0x3000, 0});
  EXPECT_EQ(pc.standard_output().size(), 0x10000u);
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

TEST(Dac, ALongBlockLeavesWhatTheLastBytesForEachRegisterSay) {
  Pc fast, slow;
  for (u32 i = 0; i < 0x10000; ++i) {
    // The DAC holds 768 bytes, and 768 * 7 is a multiple of 256. Without i / 300 every pass over
    // the DAC would send the same values, and one left over from an earlier pass would not show.
    const u8 v = static_cast<u8>(i * 7 + i / 300);
    fast.memory().write8(0x3000, static_cast<u16>(i), v);
  }
  // Each count covers the DAC more than once, and the three leave one, two and no bytes of an
  // unfinished triple. The longest also runs past the end of the segment and reads offsets 0 to 3.
  for (const u16 count : {u16(1600), u16(5000), u16(65535)}) {
    fast.out8(0x3C8, 17);
    fast.outsb(0x3C9, {0x3000, 5}, count);
    slow.out8(0x3C8, 17);
    for (u16 i = 0; i < count; ++i) slow.out8(0x3C9, fast.memory().read8(0x3000, u16(5 + i)));
    EXPECT_TRUE(std::equal(fast.dac().begin(), fast.dac().end(), slow.dac().begin())) << count;
    fast.out8(0x3C9, 1);  // the write index and the phase agree too
    slow.out8(0x3C9, 1);
    fast.out8(0x3C9, 2);
    slow.out8(0x3C9, 2);
    fast.out8(0x3C9, 3);
    slow.out8(0x3C9, 3);
    EXPECT_TRUE(std::equal(fast.dac().begin(), fast.dac().end(), slow.dac().begin())) << count;
  }
}

}  // namespace
}  // namespace sp

namespace sp {
namespace {

// Standard output past the bytes kept in memory goes to a temporary file and comes back whole and
// in order, with the running CRC of every byte; a program printing for ever costs no memory.
TEST(StandardOutputTest, KeepsEveryByteInOrderInBoundedMemory) {
  StandardOutput out;
  std::vector<u8> all;
  // The total is more than three times what is kept in memory, so most of it has to come back from
  // the file.
  for (std::size_t i = 0; i < StandardOutput::kInMemory * 3 + 12345; i += 1000) {
    std::vector<u8> piece(1000);
    // The value follows from the position in the whole output, not in the piece.
    for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<u8>((i + k) * 7 / 3);
    out.put(piece);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  // The one-byte put has to continue the same order and the same CRC as the block form.
  out.put(u8{'$'});
  all.push_back('$');
  EXPECT_EQ(out.size(), all.size());
  EXPECT_EQ(out.crc(), crc32(all));
  std::size_t pieces = 0;
  std::size_t largest = 0;
  out.for_each_piece([&](std::span<const u8> piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
  });
  EXPECT_GT(pieces, 2u);
  EXPECT_LE(largest, StandardOutput::kInMemory);
  EXPECT_EQ(out.bytes(), all) << "and it reads back again";
  EXPECT_EQ(out.bytes(), all);
  // The move has to take along the stored bytes as well as the running CRC.
  StandardOutput moved = std::move(out);
  EXPECT_EQ(moved.crc(), crc32(all));
  EXPECT_EQ(moved.bytes().size(), all.size());
}

TEST(StandardOutputTest, AnEmptyOutputHasTheCrcOfNothing) {
  const StandardOutput out;
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(out.crc(), crc32({}));
  EXPECT_TRUE(out.bytes().empty());
}

// The runs of written blocks in the first 64 KiB of video memory, as "first-end" offsets.
std::string written_runs(Memory& memory, u32 from = 0xA0000, u32 count = 0x10000) {
  std::string runs;
  // Taking clears the marks, so a second call shows only what was written since. Offsets count
  // from A0000 even when the range starts elsewhere.
  memory.take_written(from, count, [&](u32 first, u32 end) {
    runs += (runs.empty() ? "" : " ") + std::to_string(first - 0xA0000) + "-" +
            std::to_string(end - 0xA0000);
  });
  return runs;
}

TEST(WriteMarks, EveryWriterMarksItsBlocksUntilTheyAreTaken) {
  struct Case {
    const char* what;
    void (*write)(Memory&);
    std::string runs;
  };
  // Marks cover blocks of 64 bytes: a byte at 100 marks 64-128, and a word at 127 touches 127 and
  // 128 and so marks two blocks. Neighbouring marked blocks come back as one run.
  const Case cases[] = {
      {"nothing", [](Memory&) {}, ""},
      {"a byte", [](Memory& m) { m.write8(0xA000, 100, 1); }, "64-128"},
      {"a word across two blocks", [](Memory& m) { m.write16(0xA000, 127, 1); }, "64-192"},
      {"two blocks apart",
       [](Memory& m) {
         m.write8(0xA000, 0, 1);
         m.write8(0xA000, 200, 1);
       },
       "0-64 192-256"},
      {"a block move",
       [](Memory& m) {
         m.copy_ascending({0xA000, 1000}, {0x2000, 0}, 300);
       },
       "960-1344"},
      {"a pointer for a block move, and two ranges of it",
       [](Memory& m) {
         const Memory::ByteRange ranges[] = {{0, 10}, {4090, 4100}};
         // Ranges count from the offset given, here 3840, and are marked by the call itself.
         // 4090-4100 becomes 7930-7940, which reaches into two blocks.
         m.writable(0xA000, 64 * 60, ranges);
       },
       "3840-3904 7872-8000"},
      {"a path of short ranges, some meeting in a block, one empty",
       [](Memory& m) {
         const Memory::ByteRange ranges[] = {{0, 1},     {5, 6},       {63, 65},    {70, 70},
                                             {130, 131}, {1000, 1001}, {1100, 1101}};
         // 63-65 joins the first two blocks and 130 adds the third, so 0-192 is one run.
         m.writable(0xA000, 0, ranges);
       },
       "0-192 960-1024 1088-1152"},
      {"a mark of its own, past a word of marks",
       [](Memory& m) { m.mark_written(0xA0000 + 4000, 200); }, "3968-4224"},
      {"the last block", [](Memory& m) { m.write8(0xA000, 0xFFFF, 1); }, "65472-65536"},
      {"elsewhere", [](Memory& m) { m.write8(0x2000, 0, 1); }, ""},
  };
  // All cases share this memory, so each must leave it with no marks for the next.
  Memory memory;
  EXPECT_EQ(written_runs(memory), "0-65536") << "at the start every block counts as written";
  for (const Case& c : cases) {
    c.write(memory);
    EXPECT_EQ(written_runs(memory), c.runs) << c.what;
    EXPECT_EQ(written_runs(memory), "") << c.what << ": taken, they are unwritten";
  }
}

TEST(WriteMarks, RunsAreCutToTheRangeAskedForAndTheRestKept) {
  Memory memory;
  // Everything counts as written at first; this clears it so that only the marks made below are
  // seen.
  memory.take_written(0, 0x100000, [](u32, u32) {});
  memory.mark_written(0xA0000, 1000);
  // The run is cut to 100-400, but the blocks from 64 to 448 lose their marks whole. Bytes 64-99
  // and 400-447 are therefore not reported by the next call.
  EXPECT_EQ(written_runs(memory, 0xA0000 + 100, 300), "100-400");
  EXPECT_EQ(written_runs(memory), "0-64 448-1024") << "the blocks 100-400 reach are taken whole";
  // 16 of the 32 bytes lie below the 1 MiB end and 16 wrap to address 0, marking the last block
  // and the first.
  memory.mark_written(0xFFFF0, 32);  // wraps to the start of memory
  std::string runs;
  memory.take_written(0, 0x100000, [&](u32 first, u32 end) {
    runs += (runs.empty() ? "" : " ") + std::to_string(first) + "-" + std::to_string(end);
  });
  EXPECT_EQ(runs, "0-64 1048512-1048576");
}

TEST(WriteMarks, ThePcMarksWhatItsServicesWrite) {
  Pc pc;
  Memory& memory = pc.memory();
  // Called only to clear the marks of A0000-BFFFF, which takes in the text screen at B8000.
  written_runs(memory, 0xA0000, 0x20000);
  pc.bios_set_video_mode(0x13);
  EXPECT_EQ(written_runs(memory), "0-65536");
  pc.bios_set_video_mode(0x03);
  // B8000 lies 98304 bytes above A0000. The end is cut to the 4000 bytes asked for, though the
  // last block runs on to 102336.
  EXPECT_EQ(written_runs(memory, 0xB8000, 4000), "98304-102304");
  print(pc, "A");
  // One character changes the first cell, so only its 64-byte block is marked and not the whole
  // screen.
  EXPECT_EQ(written_runs(memory, 0xB8000, 4000), "98304-98368");
}

}  // namespace
}  // namespace sp
