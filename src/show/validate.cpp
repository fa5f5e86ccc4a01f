#include "show/validate.h"

#include <algorithm>
#include <set>

#include "show/script_walk.h"
#include "show/show_file.h"
#include "util/text.h"

namespace sp {
namespace {

constexpr int kLastEndOffset = 255 * 3;  // end_colour is a byte
constexpr int kMaxListed = 8;            // problems of one kind listed before they are counted

std::string byte_hex(unsigned value) {
  return "0x" + hex(value, 2);
}

class Checker {
 public:
  explicit Checker(const ShowImage& show) : show_(show) {}

  std::vector<Finding> run() {
    check_geometry();
    check_path();
    check_end_screen_and_exit_text();
    check_tiles();
    check_slides();
    check_cycle_table();
    check_script();
    check_glyph_cells();
    return std::move(findings_);
  }

 private:
  void error(std::string text, std::optional<int> script_byte = std::nullopt) {
    findings_.push_back({Finding::Kind::kError, std::move(text), script_byte, {}});
  }
  void warning(std::string text) {
    findings_.push_back({Finding::Kind::kWarning, std::move(text), std::nullopt, {}});
  }

  bool height_ok() const {
    return show_.glyph_height() >= 1 && show_.glyph_height() <= kMaxGlyphRows;
  }
  bool width_ok() const {
    return show_.scroller_width() >= 1 && show_.scroller_width() <= kMaxScrollerWidth;
  }
  long used_size() const { return static_cast<long>(scroll_geometry(show_).true_used_size); }

  void check_geometry() {
    const u16 h = show_.glyph_height();
    if (h == 0) error("glyph_height is 0; at least 1");
    if (h > kMaxGlyphRows)
      error("glyph_height is " + with_commas(h) + "; at most 50 (one row step per glyph row)");
    const u16 w = show_.glyph_width();
    if (w == 0) error("glyph_width is 0; at least 1");
    if (w > 255)
      error("glyph_width is " + with_commas(w) + "; at most 255 (glyph_progress counts in 8 bits)");
    const u16 sw = show_.scroller_width();
    if (sw == 0) error("scroller_width is 0; at least 1");
    if (sw > kMaxScrollerWidth) {
      error("scroller_width is " + with_commas(sw) +
            "; at most 8,001 (column_offsets must end inside the data area)");
    }
    if (used_size() > kScrollBufferSize) {
      error("(scroller_width + glyph_width) × glyph_height is (" + with_commas(sw) + " + " +
            with_commas(w) + ") × " + with_commas(h) + " = " + with_commas(used_size()) +
            "; at most 32,000 (the scroll buffer)");
    }
  }

  void check_path() {
    if (!height_ok() || !width_ok()) return;
    int listed = 0;
    int more = 0;
    for (int c = 0; c < show_.scroller_width(); ++c) {
      u16 offset = show_.column_offset(c);
      for (int r = 0; r < show_.glyph_height(); ++r) {
        offset = static_cast<u16>(offset + show_.row_step(r));
        if (offset >= Pc::kFrameBufferSize) {
          if (listed < kMaxListed) {
            ++listed;
            error("column_offsets[" + std::to_string(c) + "] is " +
                  with_commas(show_.column_offset(c)) + ": glyph row " + std::to_string(r) +
                  " of that column lands at offset " + with_commas(offset) +
                  "; below 64,000 (the FrameBuffer)");
          } else {
            ++more;
          }
          break;
        }
      }
    }
    if (more > 0) error("and " + with_commas(more) + " more columns that leave the FrameBuffer");
  }

  void check_end_screen_and_exit_text() {
    if (show_.end_screen_length() > kEndScreenSize) {
      error("end_screen_length is " + with_commas(show_.end_screen_length()) +
            "; at most 4,000 (the end screen)");
    }
    bool dollar = false;
    for (int i = 0; i < kExitTextSize && !dollar; ++i) {
      dollar = show_.data8(u16(field::kExitText + i)) == '$';
    }
    if (!dollar)
      error("exit_text has no \"$\" within its 50 bytes; DOS prints up to the first \"$\"");
  }

  void check_tiles() {
    for (auto [name, base] : {std::pair{"tile_order_in", field::kTileOrderIn},
                              std::pair{"tile_order_out", field::kTileOrderOut}}) {
      for (int i = 0; i < kTileOrderSize; ++i) {
        const u8 b = show_.data8(u16(base + i));
        if (b >= 0xA0) {
          error(std::string(name) + "[" + std::to_string(i) + "] is " + byte_hex(b) +
                ": tile row " + std::to_string(b >> 4) + "; tile rows are 0 to 9");
        }
      }
    }
  }

  void check_slides() {
    const u16 up = show_.opening_slide_step();
    if (up == 0 || 400 % up != 0) {
      error("opening_slide_step is " + with_commas(up) +
            "; at least 1 and a divisor of 400 (the slide must meet split line 0)");
    }
    const u16 down = show_.closing_slide_step();
    if (down == 0 || down > 32767) {
      error("closing_slide_step is " + with_commas(down) + "; from 1 to 32,767");
    }
  }

  // The active entries a show stores must be ones CYCLE_ADD could have written: the player
  // rotates and uploads them as they stand from the first frame on.
  void check_cycle_table() {
    const s16 last = show_.last_cycle();
    if (last < -1 || last >= kMaxCycles) {
      error("last_cycle is " + std::to_string(last) + "; from -1 to 19 (at most 20 cycles)");
      return;
    }
    for (int i = 0; i <= last; ++i) {
      const std::string entry =
          "cycle entry " + std::to_string(i) + " (of last_cycle " + std::to_string(last) + "): ";
      const u16 first = show_.cycle_word(field::kFirstColour, i);
      const u16 start = show_.cycle_word(field::kStartOffset, i);
      const u16 end = show_.cycle_word(field::kEndOffset, i);
      const u16 length = show_.cycle_word(field::kByteLength, i);
      if (first > 254) {
        error(entry + "first_colour is " + with_commas(first) +
              "; at most 254 (a range ends before colour 256)");
      } else if (start != first * 3) {
        error(entry + "start_offset is " + with_commas(start) + "; first_colour × 3 is " +
              with_commas(first * 3));
      }
      if (end % 3 != 0 || end > kLastEndOffset) {
        error(entry + "end_offset is " + with_commas(end) +
              "; a multiple of 3 up to 765 (end colour × 3, end colour at most 255)");
      } else if (end <= start) {
        error(entry + "end_offset is " + with_commas(end) + "; above start_offset " +
              with_commas(start) + " (a range holds at least one colour)");
      }
      if (end > start && length != end - start) {
        error(entry + "byte_length is " + with_commas(length) + "; end_offset − start_offset is " +
              with_commas(end - start));
      } else if (length == 0) {
        error(entry + "byte_length is 0; at least 3 (one colour)");
      }
    }
  }

  // The first pass of the script so far: the speed and the number of active cycles.
  struct ScriptPass {
    u16 speed = 0;
    int cycles = 0;
    bool glyph_seen = false;
    std::set<std::string> reported;  // one line per kind of problem
  };

  void once(ScriptPass& pass, const std::string& kind, std::string text,
            std::optional<int> script_byte) {
    if (pass.reported.insert(kind).second) error(std::move(text), script_byte);
  }

  void check_glyph(ScriptPass& pass, const ScriptItem& item) {
    pass.glyph_seen = true;
    glyphs_used_.insert(item.code);
    const u16 speed = pass.speed;
    if (speed < 0x8000 && show_.glyph_width() + speed > 257) {
      once(pass, "257",
           "glyph_width + scroll_speed is " + with_commas(show_.glyph_width()) + " + " +
               with_commas(speed) + "; at most 257 (glyph_progress counts in 8 bits)",
           item.pos);
    }
  }

  // The speed keeps to its range at every code, not only where a glyph is taken: after each
  // SPEED_UP and SLOW_DOWN (and as stored, see check_script).
  void check_speed(ScriptPass& pass, const ScriptItem& item, const char* what) {
    const u16 speed = pass.speed;
    if (speed >= 0x8000) {
      once(pass, "below",
           std::string(what) + " takes scroll_speed to " + std::to_string(static_cast<s16>(speed)) +
               "; never below 0",
           item.pos);
    } else if (height_ok() && speed > used_size()) {
      once(pass, "above",
           std::string(what) + " takes scroll_speed to " + with_commas(speed) +
               "; at most the used size " + with_commas(used_size()) + " of the scroll buffer",
           item.pos);
    }
  }

  void check_cycle_add(ScriptPass& pass, const ScriptItem& item) {
    const u8 first = item.parameters[0];
    const u8 end = item.parameters[1];
    if (first >= end) {
      once(pass, "add-range",
           "CYCLE_ADD from colour " + std::to_string(first) + " to " + std::to_string(end) +
               "; first_colour must be below end_colour",
           item.pos);
    }
    if (++pass.cycles > kMaxCycles) {
      once(pass, "21st", "CYCLE_ADD makes a 21st active cycle; at most 20 are active at once",
           item.pos);
      pass.cycles = kMaxCycles;
    }
  }

  void check_cycle_removal(ScriptPass& pass, const ScriptItem& item) {
    if (pass.cycles == 0) {
      once(pass, "none",
           std::string(item.is(ScriptCode::CYCLE_DROP) ? "CYCLE_DROP" : "CYCLE_RESTORE") +
               " with no active cycle; a cycle must be active to be removed",
           item.pos);
    } else {
      --pass.cycles;
    }
  }

  void check_palette_copy(ScriptPass& pass, const ScriptItem& item) {
    const int first = item.parameters[0];
    const int end = item.parameters[1];
    const int dest = item.parameters[2];
    if (first >= end) {
      once(pass, "copy-range",
           "PALETTE_COPY from colour " + std::to_string(first) + " to " + std::to_string(end) +
               "; source_first must be below source_end",
           item.pos);
    } else if (dest + (end - first) > 256) {
      once(pass, "copy-dest",
           "PALETTE_COPY of " + std::to_string(end - first) + " colours to colour " +
               std::to_string(dest) + " runs past colour 255",
           item.pos);
    }
  }

  void check_item(ScriptPass& pass, const ScriptItem& item) {
    if (item.glyph) return check_glyph(pass, item);
    switch (static_cast<ScriptCode>(item.code)) {
      case ScriptCode::RESTART:
        break;
      case ScriptCode::SPEED_UP:
        ++pass.speed;
        check_speed(pass, item, "SPEED_UP");
        break;
      case ScriptCode::SLOW_DOWN:
        --pass.speed;
        check_speed(pass, item, "SLOW_DOWN");
        break;
      case ScriptCode::CYCLE_ADD:
        check_cycle_add(pass, item);
        break;
      case ScriptCode::CYCLE_RESTORE:
      case ScriptCode::CYCLE_DROP:
        check_cycle_removal(pass, item);
        break;
      case ScriptCode::PALETTE_COPY:
        check_palette_copy(pass, item);
        break;
    }
  }

  // Walks the script from byte 0 to its first RESTART as the player reads it, tracking the
  // speed and the number of active cycles.
  void check_script() {
    const int start_cycles = std::clamp<int>(show_.last_cycle() + 1, 0, kMaxCycles);
    const u16 start_speed = show_.scroll_speed();
    ScriptPass pass;
    pass.speed = start_speed;
    pass.cycles = start_cycles;
    if (height_ok() && start_speed > used_size()) {
      once(pass, "above",
           "scroll_speed is " + with_commas(start_speed) + "; at most the used size " +
               with_commas(used_size()) + " of the scroll buffer",
           std::nullopt);
    }
    const ScriptWalkEnd end =
        walk_script(show_, [&](const ScriptItem& item) { check_item(pass, item); });

    if (!end.restart_found) {
      error(
          "script has no RESTART within its 4,000 bytes (read from byte 0, parameters "
          "belonging to their codes)");
      return;
    }
    if (!pass.glyph_seen) {
      error("script has no glyph code before its first RESTART at byte " + with_commas(end.pos) +
            "; the player would read it without end");
      return;
    }
    if (pass.speed != start_speed) {
      warning("one pass of the script changes scroll_speed by " +
              std::to_string(static_cast<s16>(u16(pass.speed - start_speed))) +
              "; after enough passes it breaks the speed limits");
    }
    if (pass.cycles != start_cycles) {
      warning("one pass of the script changes the number of active cycles by " +
              std::to_string(pass.cycles - start_cycles) +
              "; after enough passes it breaks the cycle limits");
    }
  }

  void check_glyph_cells() {
    if (glyphs_used_.empty()) return;
    const long h = show_.glyph_height();
    const long w = show_.glyph_width();
    int listed = 0;
    int more = 0;
    for (u8 code : glyphs_used_) {
      const long offset = show_.glyph_offset(code);
      const long end = offset + (h - 1) * 320 + w;
      if (h >= 1 && end > kFontSheetSize) {
        if (listed++ < kMaxListed) {
          error("glyph_offsets[" + byte_hex(code) + "] is " + with_commas(offset) + ": the " +
                std::to_string(w) + " × " + std::to_string(h) + " cell ends at " +
                with_commas(end) + "; at most 64,000 (the font sheet)");
        } else {
          ++more;
        }
      }
    }
    if (more > 0) error("and " + with_commas(more) + " more glyph cells outside the font sheet");
  }

  const ShowImage& show_;
  std::vector<Finding> findings_;
  std::set<u8> glyphs_used_;
};

}  // namespace

std::vector<Finding> validate_show(const ShowImage& show) {
  return Checker(show).run();
}

std::string finding_text(const Finding& f) {
  if (!f.script_byte) return f.text;
  return "script byte " + with_commas(*f.script_byte) + ": " + f.text;
}

std::string finding_line(const Finding& f) {
  return (f.kind == Finding::Kind::kWarning ? "warning: " : "") + finding_text(f);
}

std::string finding_line(const std::string& label, const Finding& f) {
  return label + ": " + finding_line(f);
}

bool has_errors(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.kind == Finding::Kind::kError; });
}

std::vector<Finding> validate_show_file(const ShowFile& file) {
  Pc pc;
  load_show(pc, file);
  return validate_show(ShowImage(pc.memory()));
}

}  // namespace sp
