// The control codes of the scroll script; every other byte is a glyph code.
#pragma once

#include "pc/types.h"

namespace sp {

enum class ScriptCode : u8 {
  RESTART = 0xE7,
  SPEED_UP = 0xF2,
  SLOW_DOWN = 0xF3,
  CYCLE_ADD = 0xFA,  // first_colour, end_colour, delay
  CYCLE_RESTORE = 0xFB,
  CYCLE_DROP = 0xFC,
  PALETTE_COPY = 0xFD,  // source_first, source_end, dest_first
};

// A byte up to 4Fh is a glyph code at once; only higher bytes are compared with the seven codes.
constexpr bool is_glyph_code(u8 byte) {
  if (byte <= 0x4F) return true;
  switch (static_cast<ScriptCode>(byte)) {
    case ScriptCode::RESTART:
    case ScriptCode::SPEED_UP:
    case ScriptCode::SLOW_DOWN:
    case ScriptCode::CYCLE_ADD:
    case ScriptCode::CYCLE_RESTORE:
    case ScriptCode::CYCLE_DROP:
    case ScriptCode::PALETTE_COPY:
      return false;
  }
  return true;
}

// Parameter bytes that follow a code in the script.
constexpr int parameter_count(u8 byte) {
  return byte == static_cast<u8>(ScriptCode::CYCLE_ADD) ||
                 byte == static_cast<u8>(ScriptCode::PALETTE_COPY)
             ? 3
             : 0;
}

}  // namespace sp
