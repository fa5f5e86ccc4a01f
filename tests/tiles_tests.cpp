// Tile transitions: 160 tile bytes, one 20 × 20 tile per frame, copied from the picture or
// cleared to colour 0.
#include "transitions/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "display/vga.h"
#include "show/validate.h"
#include "support/fixtures.h"
#include "support/machine.h"

namespace sp {
namespace {

using test::Machine;

// A picture with no pixel of colour 0, so that a copied tile always shows.
std::vector<u8> test_picture() {
  std::vector<u8> p(64000);
  // The remainder is 0 to 254, so adding 1 gives 1 to 255 and never 0. Pixel 319 of row 0 gets 1 +
  // 319 % 255 = 65. Each row starts 3 further on, so a tile copied from a wrong row shows up as
  // well.
  for (int i = 0; i < 64000; ++i) p[i] = static_cast<u8>(1 + (i % 320 + 3 * (i / 320)) % 255);
  return p;
}

// The FrameBuffer with the tiles of `tiles` taken from `source` and the rest from `rest`.
std::vector<u8> with_tiles(const std::vector<u8>& rest, const std::vector<u8>& source,
                           const std::vector<u8>& tiles) {
  // The high four bits of a tile byte are its row and the low four its column: 0x45 is row 4,
  // column 5, with its top left pixel at x 100, y 80. Columns 0 to 15 fill the 320 pixels, but
  // only rows 0 to 9 fit in 200 lines, so higher rows are skipped here.
  std::vector<u8> out = rest;
  for (u8 t : tiles) {
    if ((t >> 4) >= 10) continue;
    const int x0 = (t & 0x0F) * 20;
    const int y0 = (t >> 4) * 20;
    for (int y = y0; y < y0 + 20; ++y) {
      std::copy_n(source.begin() + y * 320 + x0, 20, out.begin() + y * 320 + x0);
    }
  }
  return out;
}

std::vector<u8> permutation() {
  std::vector<u8> order(160);
  // 37 shares no factor with 160, so i * 37 + 11 takes each remainder once: 11, 48, 85 and so on.
  // The values 0 to 159 are 0x00 to 0x9F, exactly the tiles on the screen.
  for (int i = 0; i < 160; ++i) order[i] = static_cast<u8>((i * 37 + 11) % 160);  // each tile once
  return order;
}

const std::vector<u8> kBlank(64000, 0);

struct TableCase {
  std::string name;
  std::vector<u8> table;
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<TableCase> table_cases() {
  // Tile 0x9F comes first and last, 0x00 once, and 0x23 fills the other 157 entries, so most
  // frames of this case change nothing on the screen but must still be spent.
  std::vector<u8> repeats(160, 0x23);
  repeats[0] = 0x9F;
  repeats[1] = 0x00;
  repeats[159] = 0x9F;
  return {
      {"all_zero", std::vector<u8>(160, 0)}, {"permutation", permutation()}, {"repeats", repeats}};
}

class TilesIn : public testing::TestWithParam<TableCase> {};

TEST_P(TilesIn, CopiesOneTilePerFrameInTableOrder) {
  const auto& table = GetParam().table;
  const auto picture = test_picture();
  std::vector<u8> palette(768);
  // The values stay at 60 or below, within the six bits of a VGA DAC component, so they can be
  // compared with the DAC unchanged.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<u8>(i % 61);
  Machine m(ShowBuilder().picture(picture).picture_palette(palette).tile_order_in(table));
  set_video_mode(m.pc, 0x13);
  opening_tiles_in(m.player);
  const auto& frames = m.recorder.frames;
  ASSERT_EQ(frames.size(), 160u);
  for (std::size_t k = 0; k < 160; ++k) {
    // Frame k shows entries 0 to k: the first tile is drawn before the first wait.
    const std::vector<u8> done(table.begin(), table.begin() + k + 1);
    // The expected screen is built anew from the table's first k + 1 entries, so a tile drawn too
    // early, too late or out of order fails at the frame where it happens.
    ASSERT_EQ(frames[k].vram, with_tiles(kBlank, picture, done)) << "frame " << k;
    ASSERT_TRUE(std::equal(palette.begin(), palette.end(), frames[k].dac.begin()));
  }
  EXPECT_EQ(m.frame_buffer(), with_tiles(kBlank, picture, table));
  EXPECT_EQ(m.player.show.tile_counter(), 160);
  EXPECT_EQ(m.player.show.tile_mode(), kTileModeCopy);
}

INSTANTIATE_TEST_SUITE_P(Tables, TilesIn, testing::ValuesIn(table_cases()),
                         [](const testing::TestParamInfo<TableCase>& info) {
                           return info.param.name;
                         });

class TilesOut : public testing::TestWithParam<TableCase> {};

TEST_P(TilesOut, ClearsOneTilePerFrameAndLeavesTheDacAlone) {
  const auto& table = GetParam().table;
  const auto picture = test_picture();
  Machine m(ShowBuilder().picture(picture).tile_order_out(table));
  set_video_mode(m.pc, 0x13);
  // The picture has to be on the screen before the closing starts, since the expected frames are
  // the whole picture with tiles taken away.
  copy_picture(m.player);  // the show's last frame
  const auto dac = m.dac();
  closing_tiles_out(m.player);
  const auto& frames = m.recorder.frames;
  ASSERT_EQ(frames.size(), 160u);
  for (std::size_t k = 0; k < 160; ++k) {
    const std::vector<u8> done(table.begin(), table.begin() + k + 1);
    // The roles are swapped against the opening: the picture is the rest, and the blank screen is
    // the source of the tiles done.
    ASSERT_EQ(frames[k].vram, with_tiles(picture, kBlank, done)) << "frame " << k;
  }
  EXPECT_EQ(m.dac(), dac);
  EXPECT_EQ(m.player.show.tile_mode(), kTileModeClear);
}

INSTANTIATE_TEST_SUITE_P(Tables, TilesOut, testing::ValuesIn(table_cases()),
                         [](const testing::TestParamInfo<TableCase>& info) {
                           return info.param.name;
                         });

TEST(TilesIn, ARepeatedTileIsDrawnAgainOverWhatTheScreenHeld) {
  std::vector<u8> table(160, 0x00);
  table[10] = 0x45;
  table[100] = 0x45;
  const auto picture = test_picture();
  Machine m(ShowBuilder().picture(picture).tile_order_in(table));
  // The offset is the first pixel of the second line of tile 0x45: 4 rows of tiles at 6400 bytes,
  // 5 columns at 20, and one line of 320, which is 26020. Entry 10 has drawn it by frame 50, where
  // it is set to 0.
  m.recorder.at_frame = [](Pc& pc, u32 frame) {
    if (frame == 50) pc.memory().write8(Pc::kVgaSegment, 4 * 6400 + 5 * 20 + 320, 0);
  };
  set_video_mode(m.pc, 0x13);
  opening_tiles_in(m.player);
  // Frame 99 is the last before entry 100 draws the tile again, so the hole must still be there.
  // The picture has no colour 0, so the final comparison proves the second drawing.
  EXPECT_EQ(m.recorder.frames[99].vram[4 * 6400 + 5 * 20 + 320], 0);
  EXPECT_EQ(m.frame_buffer(), with_tiles(kBlank, picture, {0x00, 0x45}));
}

TEST(TilesIn, TileRowsBelowTheScreenAreSkippedButSpendTheirFrame) {
  // Of the four values only 0x9F, at entry 1, lies on the screen; 0xA0 and 0xAF are row 10, 0xFF
  // is row 15. Frame 0 therefore stays blank.
  std::vector<u8> table(160, 0xA0);
  table[1] = 0x9F;
  table[2] = 0xFF;
  table[3] = 0xAF;
  const auto picture = test_picture();
  Machine m(ShowBuilder().picture(picture).tile_order_in(table));
  set_video_mode(m.pc, 0x13);
  opening_tiles_in(m.player);
  ASSERT_EQ(m.recorder.frames.size(), 160u);
  EXPECT_EQ(m.recorder.frames[0].vram, kBlank);
  EXPECT_EQ(m.frame_buffer(), with_tiles(kBlank, picture, {0x9F}));
  // Tile 9Fh ends on the FrameBuffer's last byte; nothing lands past it.
  EXPECT_EQ(m.pc.frame_buffer()[63999], picture[63999]);
  // 57900 is 180 * 320 + 300, the first pixel of tile 0x9F, and 57899 is its left neighbour, which
  // must stay blank.
  EXPECT_EQ(m.pc.frame_buffer()[57900], picture[57900]);
  EXPECT_EQ(m.pc.frame_buffer()[57899], 0);
  // 64000 + 1536 is 65536, so this covers the rest of the 64 KB video segment.
  const u8* beyond = m.pc.memory().at(Pc::kVgaSegment, 64000);
  EXPECT_TRUE(std::all_of(beyond, beyond + 1536, [](u8 b) { return b == 0; }));
}

TEST(TileValidation, RefusesTileRowsBelowTheScreen) {
  std::vector<u8> in(160, 0);
  in[7] = 0xA5;
  std::vector<u8> out(160, 0x9F);
  out[159] = 0xFF;
  ShowBuilder b;
  b.tile_order_in(in).tile_order_out(out);
  const auto findings = validate_show(b.image());
  std::vector<std::string> texts;
  for (const auto& f : findings) texts.push_back(f.text());
  EXPECT_TRUE(has_errors(findings));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "tile_order_in[7] is 0xA5: tile row 10; tile rows are 0 to 9",
                       "tile_order_out[159] is 0xFF: tile row 15; tile rows are 0 to 9"}));
}

TEST(Tiles, WholeShowSpends160FramesEachWay) {
  // Tiles in: frames 0-159; main loop from 160, Esc at 170; tiles out: frames 171-330.
  const auto exe = ShowBuilder().effects(1, 3, 3).tile_order_in(permutation()).executable();
  const auto run = test::run_headless(exe, "170:esc", 1000);
  // The opening takes 160 frames, the main loop 11 (160 to 170, the frame of Esc included) and the
  // closing 160, which makes 331.
  EXPECT_EQ(test::frame_lines(run).size(), 331u);
  // rfind with position 0 can match only at the start, so this asks whether the last line begins
  // with "end ".
  EXPECT_EQ(run.lines.back().rfind("end ", 0), 0u);
}

}  // namespace
}  // namespace sp
