#include "transitions/tiles.h"

#include <cstring>

#include "display/vga.h"

namespace sp {
namespace {

constexpr int kTileRows = 10;

// The FrameBuffer offset of a tile's first pixel; false for a tile byte from A0h up, whose row
// lies below the screen: the player skips that tile (its frame is still spent).
bool tile_origin(u8 tile, u16& offset) {
  const int row = tile >> 4;
  const int column = tile & 0x0F;
  if (row >= kTileRows) return false;
  offset = static_cast<u16>(row * 6400 + column * kTileSize);
  return true;
}

}  // namespace

void copy_tile(Player& p, u8 tile) {
  u16 origin = 0;
  if (!tile_origin(tile, origin)) return;
  Memory& memory = p.pc.memory();
  for (int k = 0; k < kTileSize; ++k) {
    const u16 offset = static_cast<u16>(origin + 320 * k);
    std::memcpy(memory.writable(Pc::kVgaSegment, offset, kTileSize),
                memory.at(ShowImage::kPictureSegment, image::kPictureOffset + offset), kTileSize);
  }
}

void clear_tile(Player& p, u8 tile) {
  u16 origin = 0;
  if (!tile_origin(tile, origin)) return;
  for (int k = 0; k < kTileSize; ++k) {
    std::memset(
        p.pc.memory().writable(Pc::kVgaSegment, static_cast<u16>(origin + 320 * k), kTileSize), 0,
        kTileSize);
  }
}

void run_tiles(Player& p, u16 table, u8 mode) {
  p.show.set_tile_mode(mode);
  p.show.set_tile_counter(0);
  do {
    const u8 tile = p.show.data8(static_cast<u16>(table + p.show.tile_counter()));
    if (p.show.tile_mode() == kTileModeCopy) {
      copy_tile(p, tile);
    } else {
      clear_tile(p, tile);
    }
    wait_retrace_start(p.pc);
    p.show.set_tile_counter(static_cast<u16>(p.show.tile_counter() + 1));
  } while (p.show.tile_counter() != kTileOrderSize);
}

void opening_tiles_in(Player& p) {
  set_picture_palette(p);
  run_tiles(p, field::kTileOrderIn, kTileModeCopy);
}

void closing_tiles_out(Player& p) {
  run_tiles(p, field::kTileOrderOut, kTileModeClear);
}

}  // namespace sp
