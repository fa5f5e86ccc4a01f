// The scroller: the scroll buffer, the glyph staging, the block move and the drawing along the
// show's path, and the per-frame step that holds the main loop's only retrace wait.
#pragma once

#include <vector>

#include "player/player.h"

namespace sp {

// The whole frame: read the script and stage a glyph when one is due, move the buffer, wait for
// the retrace, draw, send the active cycle ranges to the DAC.
void scroller_step(Player& p);

// Copies the code's glyph cell from the font sheet into the staging columns of every row.
void stage_glyph(Player& p, u8 code);

// Moves the used part of the buffer by scroll_speed bytes, as one block.
void shift_scroll_buffer(Player& p);

// Stores every visible buffer byte at its path position in the FrameBuffer.
void draw_scroller(Player& p);

}  // namespace sp
