// Tile transitions: the screen as 16 × 10 tiles of 20 × 20 pixels, one tile per frame in the
// show's order, 160 frames whatever the tables hold.
#pragma once

#include "player/player.h"

namespace sp {

inline constexpr int kTileSize = 20;
inline constexpr u8 kTileModeCopy = 0;
inline constexpr u8 kTileModeClear = 1;

void opening_tiles_in(Player& p);   // opening code 3
void closing_tiles_out(Player& p);  // closing code 3

// Works through the 160 tile bytes of the table at `table` (a data offset) in `mode`.
void run_tiles(Player& p, u16 table, u8 mode);
void copy_tile(Player& p, u8 tile);
void clear_tile(Player& p, u8 tile);

}  // namespace sp
