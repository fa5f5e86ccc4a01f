// The scroll script as the player reads it on its first pass: from byte 0, each control code with
// its parameters, up to the first RESTART. Validation and showtool's summary both walk it so.
#pragma once

#include <array>

#include "show/script_code.h"
#include "show/show_image.h"

namespace sp {

// One glyph code or control code of the script, at byte `pos`.
struct ScriptItem {
  int pos = 0;
  u8 code = 0;
  bool glyph = false;
  std::array<u8, 3> parameters{};  // CYCLE_ADD and PALETTE_COPY take three
  bool is(ScriptCode c) const { return !glyph && code == static_cast<u8>(c); }
};

// Where the walk stopped: at the first RESTART (found), or at the first byte whose code or
// parameters would run past the script's end.
struct ScriptWalkEnd {
  int pos = 0;
  bool restart_found = false;
};

// Calls visit(item) for every item up to and including the first RESTART.
template <class Visit>
ScriptWalkEnd walk_script(const ShowImage& show, Visit&& visit) {
  int pos = 0;
  while (pos < kScriptSize) {
    const u8 b = show.script(static_cast<u16>(pos));
    const int parameters = parameter_count(b);
    if (pos + parameters >= kScriptSize) break;
    ScriptItem item;
    item.pos = pos;
    item.code = b;
    item.glyph = is_glyph_code(b);
    for (int k = 0; k < parameters; ++k) {
      item.parameters[k] = show.script(static_cast<u16>(pos + 1 + k));
    }
    visit(static_cast<const ScriptItem&>(item));
    if (item.is(ScriptCode::RESTART)) return {pos, true};
    pos += 1 + parameters;
  }
  return {pos, false};
}

}  // namespace sp
