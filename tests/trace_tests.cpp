// The frame trace: the lines of a run kept from frame to frame (the video memory's CRC brought up
// to date from the PC's write marks) are the lines of each frame taken whole, whatever changed;
// and the CRC's linear side that it rests on.
#include "run/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "util/crc32.h"
#include "util/crc32_kept.h"

namespace sp {
namespace {

// The carry-less multiply's way where this processor has it, and the browser build's way.
const std::pair<KeptCrc32::Method, const char*> kMethods[] = {
    {KeptCrc32::Method::kBest, "best"}, {KeptCrc32::Method::kPortable, "portable"}};

// One FrameTrace follows one Pc through all steps, so an update missed in one step can also spoil
// the lines after it. Each line is compared with trace_frame_line, which keeps nothing between
// frames.
TEST(FrameTrace, GivesTheLinesOfEachFrameTakenWholeWhateverChanged) {
  struct Step {
    const char* what;
    std::function<void(Pc&)> change;
  };
  // The steps build on each other and their order matters: the pixel writes need mode 13h set
  // before them, and the byte written as it was repeats the 9 that the first pixel step left at
  // offset 0.
  const Step steps[] = {
      {"the boot screen", [](Pc&) {}},
      {"nothing", [](Pc&) {}},
      {"a character", [](Pc& pc) { pc.memory().write8(Pc::kTextSegment, 162, 'x'); }},
      {"the mode set 13h", [](Pc& pc) { pc.bios_set_video_mode(0x13); }},
      {"the first pixel", [](Pc& pc) { pc.memory().write8(Pc::kVgaSegment, 0, 9); }},
      {"the last pixel", [](Pc& pc) { pc.memory().write8(Pc::kVgaSegment, 63999, 9); }},
      {"a pixel past the FrameBuffer",
       [](Pc& pc) { pc.memory().write8(Pc::kVgaSegment, 64500, 9); }},
      {"a byte written as it was", [](Pc& pc) { pc.memory().write8(Pc::kVgaSegment, 0, 9); }},
      {"changed and changed back",
       [](Pc& pc) {
         // The byte is written twice within one frame, so a write is seen although the contents at
         // the end of the frame are those of its start.
         pc.memory().write8(Pc::kVgaSegment, 5000, 1);
         pc.memory().write8(Pc::kVgaSegment, 5000, 0);
       }},
      {"a band of rows by a block move",
       [](Pc& pc) {
         Memory& m = pc.memory();
         for (u16 i = 0; i < 1000; ++i) m.write8(0x2000, i, static_cast<u8>(i * 7));
         // Row 30 goes to offset 30 * 320 + 3 = 9603. Each row reads from one byte further on in
         // the source, so neighbouring rows differ; the last read ends at 59 + 300 = 359, well
         // inside the 1000 bytes filled.
         for (u16 row = 30; row < 60; ++row) {
           m.copy_ascending({Pc::kVgaSegment, static_cast<u16>(row * 320 + 3)}, {0x2000, row}, 300);
         }
       }},
      {"bytes in many blocks through one pointer",
       [](Pc& pc) {
         // The range is declared for the whole screen once, and the loop then stores through the
         // pointer without any further call. It adds 1 to 5 to every 97th byte, so each of the 660
         // bytes it touches really changes.
         const Memory::ByteRange ranges[] = {{0, 64000}};
         u8* screen = pc.memory().writable(Pc::kVgaSegment, 0, ranges);
         for (int i = 0; i < 64000; i += 97) screen[i] = static_cast<u8>(screen[i] + 1 + i % 5);
       }},
      {"the palette", [](Pc& pc) { pc.out8(0x3C8, 4), pc.out8(0x3C9, 63); }},
      {"the video memory of the 8086 core's stores",
       [](Pc& pc) {
         // This store goes straight into the memory array, past write8, so mark_written has to
         // report it; without the mark the kept CRC would have no sign of the change. 0xA0000 is
         // the linear address of the video segment.
         u8* bytes = pc.memory().all().data() + 0xA0000 + 777;
         bytes[0] = 0x5A;
         pc.memory().mark_written(0xA0000 + 777, 1);
       }},
      {"back to text, and a console line feed at the bottom",
       [](Pc& pc) {
         pc.bios_set_video_mode(0x03);
         // Thirty line feeds are more than the 25 rows of the text screen, so the console must
         // scroll wherever the cursor starts. The "$" at offset 30 ends the string for DOS.
         for (int i = 0; i < 30; ++i) pc.memory().write8(0x3000, static_cast<u16>(i), '\n');
         pc.memory().write8(0x3000, 30, '$');
         pc.dos_print_dollar_text({0x3000, 0});
       }},
  };
  for (const auto& [method, name] : kMethods) {
    // Each method starts with a fresh Pc and trace, so both go through the same changes from the
    // same boot state.
    Pc pc;
    pc.boot_dos("TEST");
    FrameTrace trace(method);
    u32 frame = 0;
    for (const Step& step : steps) {
      step.change(pc);
      const std::string kept(trace.line(frame, pc).view());
      EXPECT_EQ(kept, std::string(trace_frame_line(frame, pc.video()).view()))
          << step.what << ", " << name;
      ++frame;
    }
  }
}

TEST(FrameTrace, ALineSaysTheFrameAndTheDisplayState) {
  // 4000 bytes are one text page of 80 × 25 cells at two bytes each. The frame number below is the
  // largest a u32 holds, so the line is checked at its longest number.
  std::vector<u8> vram(4000, 0x20);
  std::array<u8, 768> dac{};
  const VideoState video{0x03, vram, dac, 0x1234, 0x3FF};
  EXPECT_EQ(
      std::string(trace_frame_line(4294967295u, video).view()),
      "frame 4294967295 mode=03 vram=" +
          [&] {
            // Eight digits and the closing zero byte; %08x keeps leading zeros, so the field has a
            // fixed width.
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", crc32(vram));
            return std::string(hex);
          }() +
          " dac=" +
          [&] {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", crc32(dac));
            return std::string(hex);
          }() +
          " start=1234 split=3ff\n");
}

TEST(KeptCrc32, IsTheCrcOfTheWholeAfterEveryChange) {
  // SIZE_MAX as the end stands for the size of the buffer, and SIZE_MAX - 1 as the first for its
  // last byte, so one table serves buffers of all four sizes.
  struct Change {
    const char* what;
    std::size_t first, end;  // the bytes changed, reported changed as [first, end)
    u8 add;                  // 0: written as they were
  };
  const Change changes[] = {
      {"the first byte", 0, 1, 1},
      {"the last byte", SIZE_MAX - 1, SIZE_MAX, 0x80},
      {"everything", 0, SIZE_MAX, 3},
      {"a run across words and chunks", 5, 45, 7},
      {"bytes written as they were", 100, 300, 0},
      {"one bit of a word's last byte", 23, 24, 0x40},
  };
  for (const auto& [method, name] : kMethods) {
    for (const std::size_t size :
         {std::size_t{64000}, std::size_t{768}, std::size_t{1000}, std::size_t{17}}) {
      std::vector<u8> bytes(size);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 131 + i / 7);
      // The same object goes through all the changes after a single reset, so each value rests on
      // the one before.
      KeptCrc32 kept(method);
      kept.reset(bytes);
      EXPECT_EQ(kept.value(), crc32(bytes)) << name << " " << size;
      for (const Change& c : changes) {
        // Runs are cut to the buffer. With 17 bytes, 5 to 45 becomes 5 to 17, and 100 to 300
        // becomes the empty run 17 to 17, so changed() also gets runs with nothing in them.
        const std::size_t end = std::min(size, c.end == SIZE_MAX ? size : c.end);
        const std::size_t first = c.first == SIZE_MAX - 1 ? size - 1 : std::min(c.first, end);
        for (std::size_t i = first; i < end; ++i) bytes[i] = static_cast<u8>(bytes[i] + c.add);
        kept.changed(first, end);
        EXPECT_EQ(kept.value(), crc32(bytes)) << c.what << ", " << name << " " << size;
      }
      // Several runs before the value, out of order and overlapping, one changed back.
      for (const std::size_t at : {size / 2, size / 3, size - 1, size / 2}) bytes[at] ^= 0x5A;
      kept.changed(size / 2, size / 2 + 1);
      kept.changed(size / 3, size / 2 + 1);
      kept.changed(size - 1, size);
      EXPECT_EQ(kept.value(), crc32(bytes)) << "several runs, " << name << " " << size;
    }
  }
}

TEST(Crc32Linear, AChangeMovedToTheEndChangesTheCrcOfTheWhole) {
  std::vector<u8> message(5000);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<u8>(i * 31 + 7);
  const u32 before = crc32(message);
  struct Change {
    std::size_t first, end;
  };
  // The runs leave 4999, 0, 2000 and 0 bytes behind them, so the shift is tried both over long
  // distances and over none.
  for (const Change c : {Change{0, 1}, Change{4999, 5000}, Change{1000, 3000}, Change{0, 5000}}) {
    std::vector<u8> changed = message;
    std::vector<u8> change;
    for (std::size_t i = c.first; i < c.end; ++i) {
      // The XOR of old and new byte is the low eight bits of i + 1, which is just what goes into
      // change.
      changed[i] = static_cast<u8>(changed[i] ^ (i + 1));
      change.push_back(static_cast<u8>(i + 1));
    }
    // CRC-32 is linear under XOR: the CRCs of two messages of equal length differ by the register
    // of their difference alone, since the initial and final inversions cancel out. The zero bytes
    // before the change leave a zero register at zero; those after it are what crc32_shift
    // accounts for.
    EXPECT_EQ(crc32(changed), before ^ crc32_shift(crc32_register(change), message.size() - c.end))
        << c.first << "-" << c.end;
  }
  // The empty cases: no shift and no data leave a register as it is, and the register of nothing
  // is 0.
  EXPECT_EQ(crc32_shift(0x12345678u, 0), 0x12345678u);
  EXPECT_EQ(crc32_register({}), 0u);
  EXPECT_EQ(crc32_update(0x12345678u, {}), 0x12345678u);
}

}  // namespace
}  // namespace sp
