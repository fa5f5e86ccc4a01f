/*
 * Builds the 160-byte tile orders on request and tells whether an effect code plays a given order.
 * Each named order is generated from the same 10 by 16 grid, so it holds every tile exactly once.
 * Only the random order uses the seed; an unknown name yields nullopt, not an empty list.
 */
#include "authoring/tile_orders.h"

#include <algorithm>

namespace sp::authoring {
namespace {

constexpr int kRows = 10;
constexpr int kColumns = 16;

u8 tile(int row, int column) {
  // Row in the high nibble, column in the low: row 9, column 15 gives 0x9F, the highest code.
  return static_cast<u8>(row << 4 | column);
}

std::vector<u8> spiral() {
  std::vector<u8> order;
  int top = 0, left = 0, bottom = kRows - 1, right = kColumns - 1;
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) order.push_back(tile(top, c));
    for (int r = top + 1; r <= bottom; ++r) order.push_back(tile(r, right));
    // Without this test and the next, a ring one row or column thick would be listed twice.
    if (top < bottom) {
      for (int c = right - 1; c >= left; --c) order.push_back(tile(bottom, c));
    }
    if (left < right) {
      for (int r = bottom - 1; r > top; --r) order.push_back(tile(r, left));
    }
    ++top, ++left, --bottom, --right;
  }
  return order;
}

// A generator of our own (xorshift32), so that a seed gives the same order everywhere.
std::vector<u8> shuffled(u32 seed) {
  std::vector<u8> order;
  for (int t = 0; t < kRows * kColumns; ++t) order.push_back(tile(t / kColumns, t % kColumns));
  // Xorshift never leaves state 0, so seed 0 needs a nonzero substitute.
  u32 state = seed == 0 ? 0x9E3779B9u : seed;
  for (int i = kRows * kColumns - 1; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Swapping only within 0..i leaves later entries settled and keeps the list a permutation.
    std::swap(order[std::size_t(i)], order[state % u32(i + 1)]);
  }
  return order;
}

}  // namespace

bool plays(const TileOrder& order, u8 code) {
  const Effect* e = find_effect(order.selector, code);
  return e != nullptr && e->key == order.effect;
}

std::optional<std::vector<u8>> named_tile_order(std::string_view name, u32 seed) {
  std::vector<u8> order;
  if (name == "rows") {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) order.push_back(tile(r, c));
    }
  } else if (name == "columns") {
    for (int c = 0; c < kColumns; ++c) {
      for (int r = 0; r < kRows; ++r) order.push_back(tile(r, c));
    }
  } else if (name == "spiral") {
    order = spiral();
  } else if (name == "diagonal") {
    // Row and column sum to d, so d = 1 gives 0x01, then 0x10.
    for (int d = 0; d < kRows + kColumns - 1; ++d) {
      for (int r = 0; r < kRows; ++r) {
        if (d - r >= 0 && d - r < kColumns) order.push_back(tile(r, d - r));
      }
    }
  } else if (name == "random") {
    order = shuffled(seed);
  } else {
    return std::nullopt;
  }
  return order;
}

}  // namespace sp::authoring
