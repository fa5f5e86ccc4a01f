/*
 * Reads the scroll script up to the next glyph code, carrying out the control codes it meets on
 * the way. The read position, scroll speed and glyph progress live in the show's own memory, so
 * each call goes on where the last one stopped.
 */
#include "scroller/script.h"

#include "palette/cycles.h"
#include "util/text.h"

namespace sp {
namespace {

// As many reads as a 16-bit position has values.
constexpr u32 kMaxReadsWithoutGlyph = 0x10000;

u8 read_script_byte(Player& p) {
  // The position names the byte read last, so it moves on before the read; FFFFh wraps to 0.
  const u16 pos = static_cast<u16>(p.show.script_pos() + 1);
  p.show.set_script_pos(pos);
  return p.show.script(pos);
}

}  // namespace

bool glyph_due(const Player& p) {
  if (p.show.scroll_speed() == 0) return true;
  // Works in 8 bits: a width of 8 gives 7, and a low byte of 0 wraps to 255.
  const u8 threshold = static_cast<u8>(static_cast<u8>(p.show.glyph_width()) - 1);
  return p.show.glyph_progress() >= threshold;
}

u8 next_glyph_code(Player& p) {
  const u16 started_after = p.show.script_pos();
  for (u32 reads = 0; reads < kMaxReadsWithoutGlyph;) {
    const u8 byte = read_script_byte(p);
    // Parameters count as reads too, although the cases below fetch them.
    reads += 1 + parameter_count(byte);
    if (is_glyph_code(byte)) return byte;
    switch (static_cast<ScriptCode>(byte)) {
      case ScriptCode::RESTART:
        // The next read adds 1 and so takes byte 0.
        p.show.set_script_pos(0xFFFF);
        ++p.script_passes;
        break;
      case ScriptCode::SPEED_UP:
        p.show.set_scroll_speed(static_cast<u16>(p.show.scroll_speed() + 1));
        if (p.show.scroll_speed() > scroll_geometry(p.show).true_used_size) {
          p.break_limit("SPEED_UP ({speed+})", p.show.script_pos(),
                        "took scroll_speed past the used size of the scroll buffer");
        }
        break;
      case ScriptCode::SLOW_DOWN:
        // Tested before the subtraction, which would wrap 0 to 65,535.
        if (p.show.scroll_speed() == 0) {
          p.break_limit("SLOW_DOWN ({speed-})", p.show.script_pos(), "took scroll_speed below 0");
        }
        p.show.set_scroll_speed(static_cast<u16>(p.show.scroll_speed() - 1));
        break;
      case ScriptCode::CYCLE_ADD: {
        // Separate statements fix the order of the reads; C++ leaves the order of call arguments
        // open.
        const u8 first = read_script_byte(p);
        const u8 end = read_script_byte(p);
        const u8 delay = read_script_byte(p);
        cycle_add(p, first, end, delay);
        break;
      }
      case ScriptCode::PALETTE_COPY: {
        const u8 first = read_script_byte(p);
        const u8 end = read_script_byte(p);
        const u8 dest = read_script_byte(p);
        palette_copy(p, first, end, dest);
        break;
      }
      case ScriptCode::CYCLE_RESTORE:
        cycle_restore(p);
        break;
      case ScriptCode::CYCLE_DROP:
        cycle_drop(p);
        break;
    }
  }
  halt(p, "script: no glyph code within 65,536 reads after byte " +
              with_commas(static_cast<u16>(started_after + 1)) +
              "; the DOS program would read it for ever");
}

}  // namespace sp
