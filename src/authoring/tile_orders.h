// The two tile orders of a show: which effect plays each, and the orders an author can ask for
// by name instead of writing 160 tile bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"
#include "show/effects.h"
#include "show/show_image.h"

namespace sp::authoring {

struct TileOrder {
  const char* key;  // in show.toml's [effects]
  u16 field;        // its data offset
  EffectSelector selector;
  std::string_view effect;  // the key of the effect that plays it, in the table of effects
};

inline constexpr TileOrder kTileOrders[] = {
    {"tile_order_in", field::kTileOrderIn, EffectSelector::opening, "tiles_in"},
    {"tile_order_out", field::kTileOrderOut, EffectSelector::closing, "tiles_out"},
};

// Whether the effect that `code` selects plays `order`.
bool plays(const TileOrder& order, u8 code);

// The named orders: "rows" (reading order: left to right, then down), "columns" (top to bottom,
// then right), "spiral" (from the edges inwards), "diagonal" (from the top-left corner, one
// diagonal after the other), "random" (every tile once, shuffled by `seed`). Nothing for another
// name.
std::optional<std::vector<u8>> named_tile_order(std::string_view name, u32 seed = 1);
inline constexpr const char* kTileOrderNames = "rows, columns, spiral, diagonal or random";

}  // namespace sp::authoring
