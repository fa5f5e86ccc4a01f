// The path of a validated show as runs of adjacent pixels: where consecutive columns of a row
// land on consecutive FrameBuffer offsets, the row is drawn with one memory move.
#pragma once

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
};

DrawPlan make_draw_plan(const ShowImage& show);

}  // namespace sp
