// The path of a validated show as runs of adjacent pixels: where consecutive columns of a row
// land on consecutive FrameBuffer offsets, the row is drawn with one memory move.
#pragma once

#include <array>
#include <vector>

#include "player/player.h"

namespace sp {

struct DrawRun {
  u16 screen_offset;  // first FrameBuffer offset
  u16 buffer_offset;  // first scroll-buffer byte
  u16 length;
};

struct DrawPlan {
  std::vector<DrawRun> runs;  // in the order the DOS program stored the pixels
  // Where no two stores of the path hit the same pixel their order does not matter: the runs
  // again, sorted by length into 1, 2-3, 4-7, 8-15, 16-32 and longer pixels, so that each
  // group is one tight loop of moves of one size.
  bool stores_disjoint = false;
  std::array<std::vector<DrawRun>, 6> by_length;
  // The FrameBuffer offsets the runs store to, as few ranges in ascending order.
  std::vector<Memory::ByteRange> written;
};

DrawPlan make_draw_plan(const ShowImage& show);

}  // namespace sp
