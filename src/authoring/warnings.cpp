#include "authoring/warnings.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "authoring/script_text.h"
#include "authoring/tile_orders.h"
#include "pc/machine.h"
#include "screen/cp437_font.h"
#include "show/effects.h"
#include "show/script_code.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

std::string character_text(u8 code) {
  const std::string shown =
      code < 0x20 || code == 0x7F ? format_plain_text(std::span(&code, 1)) : cp437_to_utf8(code);
  return "'" + shown + "' (byte 0x" + hex(code, 2) + ")";
}

// A warning in words of its own, about a script byte or a show.toml key.
void warn(std::vector<Finding>& out, std::string text, std::optional<int> script_byte,
          std::string key = {}) {
  Finding f;
  f.kind = Finding::Kind::kWarning;
  f.words.sentence = std::move(text);
  f.script_byte = script_byte;
  f.key = std::move(key);
  out.push_back(std::move(f));
}

bool black(const ShowImage& show, int index) {
  for (int k = 0; k < 3; ++k) {
    if ((show.picture_palette(u16(index * 3 + k)) & 0x3F) != 0) return false;
  }
  return true;
}

std::string range_text(int first, int last) {
  return first == last ? "colour " + std::to_string(first)
                       : "colours " + std::to_string(first) + " to " + std::to_string(last);
}

void check_effects(const ShowImage& show, std::vector<Finding>& out) {
  for (const EffectSelectorInfo& selector : effect_selectors()) {
    const u8 code = show.data8(selector.field);
    if (find_effect(selector.selector, code) != nullptr) continue;
    const std::string name = "effects." + std::string(selector.key);
    Finding f;
    f.kind = Finding::Kind::kWarning;
    f.words = {name,
               std::to_string(code) + ", which is no effect",
               "it does nothing (" + effect_list(selector.selector) + ")",
               ':',
               {}};
    f.key = name;
    out.push_back(std::move(f));
  }
}

// What the script does up to its first RESTART, as the player reads it: the glyphs it shows (a
// glyph read at speed 0 is staged and never shown) and which of them have no cell of their own,
// and the colours its palette copies write.
struct ScriptUse {
  struct Missing {
    std::size_t first;
    int times = 0;
  };
  std::map<u8, Missing> missing;   // glyph codes shown at [0, 0], not listed there on purpose
  std::set<u8> shown;              // glyph codes shown
  std::array<bool, 256> copied{};  // colours a PALETTE_COPY writes, so far
  struct Unseen {
    std::optional<int> slowed_at;  // the {speed-} that stopped the scroller; none: scroll_speed
    int first = 0;                 // the first glyph read while it stands
    int glyphs = 0;
  };
  std::optional<Unseen> unseen;  // glyphs read at speed 0, which never show
};

// Walks the script to its first RESTART, warning of cycles that turn only black colours.
ScriptUse walk_script_use(const ShowImage& show, const std::set<u8>& at_origin,
                          std::vector<Finding>& out) {
  ScriptUse use;
  u16 speed = show.scroll_speed();
  std::optional<int> slowed_at;
  for (int pos = 0; pos < kScriptSize;) {
    const u8 b = show.script(u16(pos));
    if (pos + parameter_count(b) >= kScriptSize || b == u8(ScriptCode::RESTART)) break;
    if (is_glyph_code(b)) {
      if (speed != 0) {
        use.shown.insert(b);
        if (show.glyph_offset(b) == 0 && at_origin.count(b) == 0) {
          auto [it, added] = use.missing.try_emplace(b, ScriptUse::Missing{std::size_t(pos)});
          ++it->second.times;
        }
      } else if (b != kPauseFiller) {  // a {pause}'s fillers are read standing on purpose
        if (!use.unseen) use.unseen = ScriptUse::Unseen{slowed_at, pos};
        if (use.unseen->slowed_at == slowed_at) ++use.unseen->glyphs;
      }
    } else if (b == u8(ScriptCode::SPEED_UP)) {
      ++speed;
    } else if (b == u8(ScriptCode::SLOW_DOWN)) {
      if (--speed == 0) slowed_at = pos;
    } else if (b == u8(ScriptCode::PALETTE_COPY)) {
      const int first = show.script(u16(pos + 1)), end = show.script(u16(pos + 2));
      const int dest = show.script(u16(pos + 3));
      for (int i = 0; i < end - first && dest + i < 256; ++i) {
        use.copied[std::size_t(dest + i)] = true;
      }
    } else if (b == u8(ScriptCode::CYCLE_ADD)) {
      const int first = show.script(u16(pos + 1)), end = show.script(u16(pos + 2));
      bool all_black = first < end;
      for (int i = first; i < end && all_black; ++i) {
        all_black = black(show, i) && !use.copied[std::size_t(i)];
      }
      if (all_black) {
        warn(out,
             "{cycle " + std::to_string(first) + " " + std::to_string(end) + " " +
                 std::to_string(show.script(u16(pos + 3))) + "} turns " +
                 range_text(first, end - 1) +
                 ", which are all black in the palette: it shows nothing",
             pos);
      }
    }
    pos += 1 + parameter_count(b);
  }
  return use;
}

// Glyphs read while the scroller stands (speed 0) are taken in and never drawn: at a scroll_speed
// of 0, the text before the first {speed+} never shows.
void check_standing_scroller(const ScriptUse& use, std::vector<Finding>& out) {
  if (!use.unseen) return;
  const std::string glyphs = with_commas(std::size_t(use.unseen->glyphs)) + " glyph" +
                             (use.unseen->glyphs == 1 ? "" : "s");
  if (!use.unseen->slowed_at) {
    warn(out,
         "scroller.scroll_speed is 0: the scroller stands, and the " + glyphs +
             " before the first {speed+} are taken in without showing; start at 1 or more, or "
             "put {speed+} before the text",
         std::nullopt, "scroller.scroll_speed");
    return;
  }
  warn(out,
       "{speed-} stops the scroller (speed 0): the " + glyphs +
           " after it, up to a {speed+}, are taken in without showing; put {speed+} before "
           "them, or use {pause N} to hold the scroller still",
       use.unseen->slowed_at);
}

// Columns of the path that draw on the same pixels: where a path turns back on itself (a
// circle), the later column paints over the earlier and the text shows as slivers.
void check_path_overlap(const ShowImage& show, std::vector<Finding>& out) {
  const int columns = std::min<int>(show.scroller_width(), kMaxScrollerWidth);
  const int rows = std::min<int>(show.glyph_height(), kMaxGlyphRows);
  std::vector<int> owner(kPictureSize, -1);  // the first column that draws each pixel
  for (int c = 0; c < columns; ++c) {
    u16 offset = show.column_offset(c);
    for (int r = 0; r < rows; ++r) {
      offset = u16(offset + show.row_step(r));
      if (offset >= kPictureSize) continue;
      int& first = owner[offset];
      if (first < 0 || first == c) {
        first = c;
        continue;
      }
      const auto point = [&](int column) {
        const u16 top = show.column_offset(column);
        return "[" + std::to_string(top % 320) + ", " + std::to_string(top / 320) + "]";
      };
      warn(out,
           "scroller.path[" + std::to_string(c) + "] " + point(c) + " draws over the pixels of " +
               "scroller.path[" + std::to_string(first) + "] " + point(first) + " (glyph_height " +
               std::to_string(show.glyph_height()) +
               "): the later column paints over the earlier, so the text there shows as slivers; "
               "keep columns that share an x at least glyph_height apart",
           std::nullopt, "scroller.path[" + std::to_string(c) + "]");
      return;
    }
  }
}

// Whether the cell at [0, 0] is all one colour: what an author means for a space without a cell.
bool origin_cell_blank(const ShowImage& show) {
  for (int y = 0; y < std::min<int>(show.glyph_height(), kMaxGlyphRows); ++y) {
    for (int x = 0; x < std::min<int>(show.glyph_width(), 320); ++x) {
      if (show.font_sheet(u16(y * 320 + x)) != show.font_sheet(0)) return false;
    }
  }
  return true;
}

void check_missing_cells(const ShowImage& show, const ScriptUse& use, std::vector<Finding>& out) {
  for (const auto& [code, m] : use.missing) {
    if (code == ' ' && origin_cell_blank(show)) continue;
    warn(out,
         character_text(code) + " has no glyph cell of its own in [glyphs]; it shows " +
             "the cell at [0, 0]" +
             (m.times > 1
                  ? " (and " + with_commas(std::size_t(m.times - 1)) + " more times in the script)"
                  : ""),
         int(m.first));
  }
}

// The colours of the glyph cells that the script shows, but for each cell's most common colour
// (the background): if every one is black, the text does not show.
void check_glyph_colours(const ShowImage& show, const ScriptUse& use, std::vector<Finding>& out) {
  std::map<int, long> colours;
  const int w = std::min<int>(show.glyph_width(), 320),
            h = std::min<int>(show.glyph_height(), kMaxGlyphRows);
  std::set<u16> cells;
  for (u8 code : use.shown) cells.insert(show.glyph_offset(code));
  for (u16 cell : cells) {
    std::map<int, long> in_cell;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const long at = long(cell) + long(y) * 320 + x;
        if (at < kFontSheetSize) ++in_cell[show.font_sheet(u16(at))];
      }
    }
    if (in_cell.empty()) continue;
    const auto background =
        std::max_element(in_cell.begin(), in_cell.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [c, n] : in_cell) {
      if (c != background->first) colours[c] += n;
    }
  }
  const bool all_black =
      !colours.empty() && std::all_of(colours.begin(), colours.end(), [&](const auto& c) {
        return black(show, c.first) && !use.copied[std::size_t(c.first)];
      });
  if (!all_black) return;
  std::string list;
  for (const auto& [c, n] : colours) list += (list.empty() ? "" : ", ") + std::to_string(c);
  warn(out,
       "the glyphs' colours (" + list +
           ") are all black in the palette: the scroller's text does not show",
       std::nullopt, "files.font");
}

// A tile order that its effect plays and that misses tiles (so repeats others): the missing
// tiles never show (or are never cleared).
void check_tile_orders(const ShowImage& show, std::vector<Finding>& out) {
  for (const TileOrder& order : kTileOrders) {
    if (!plays(order, show.data8(selector_info(order.selector).field))) continue;
    std::array<bool, 256> present{};
    for (int i = 0; i < kTileOrderSize; ++i) present[show.data8(u16(order.field + i))] = true;
    std::vector<int> missing;
    for (int t = 0; t < kTileOrderSize; ++t) {
      if (!present[std::size_t((t / 16) << 4 | t % 16)]) missing.push_back((t / 16) << 4 | t % 16);
    }
    if (missing.empty()) continue;
    std::string list;
    for (std::size_t i = 0; i < missing.size() && i < 8; ++i) {
      list += (i ? ", 0x" : "0x") + hex(unsigned(missing[i]), 2);
    }
    if (missing.size() > 8) list += " and " + std::to_string(missing.size() - 8) + " more";
    const bool opening = order.selector == EffectSelector::opening;
    const std::string key = std::string("effects.") + order.key;
    warn(out,
         key + " misses " + std::to_string(missing.size()) + " of the 160 tiles (" + list +
             "), which the " + (opening ? "opening never shows" : "closing never clears") +
             "; list every tile once, or leave " + order.key +
             " out of show.toml for every tile in reading order",
         std::nullopt, key);
  }
}

// The exit text as DOS prints it after the end screen is up, from the cursor at row 0, column
// 0: a character that lands on one the end screen shows hides it, and a line feed on the last
// row scrolls the end screen up.
void check_exit_text(const ShowImage& show, std::vector<Finding>& out) {
  constexpr int kColumns = machine::kTextColumns, kRows = machine::kTextRows;
  std::vector<bool> shown(kColumns * kRows, false);  // cells where the end screen shows a mark
  int lowest = -1;                                   // the last row that has one
  const int length = std::min<int>(show.end_screen_length(), kEndScreenSize);
  for (int i = 0; i < length / 2; ++i) {
    const u8 c = show.data8(u16(field::kEndScreen + 2 * i));
    if (c == 0x20 || c == 0x00 || c == 0xFF) continue;
    shown[std::size_t(i)] = true;
    lowest = std::max(lowest, i / kColumns);
  }
  int row = 0, col = 0, hidden = 0, first_hidden_row = -1, scrolled = 0;
  const auto line_feed = [&] {
    if (row < kRows - 1) {
      ++row;
      return;
    }
    ++scrolled;  // the rows move up: what was shown at the top leaves the screen
    shown.erase(shown.begin(), shown.begin() + kColumns);
    shown.insert(shown.end(), kColumns, false);
  };
  const auto put = [&](u8) {
    if (shown[std::size_t(row * kColumns + col)]) {
      ++hidden;
      if (first_hidden_row < 0) first_hidden_row = row;
      shown[std::size_t(row * kColumns + col)] = false;
    }
    if (++col == kColumns) {
      col = 0;
      line_feed();
    }
  };
  for (int i = 0; i < kExitTextSize; ++i) {
    const u8 b = show.data8(u16(field::kExitText + i));
    if (b == '$') break;
    if (b == '\r') {
      col = 0;
    } else if (b == '\n') {
      line_feed();
    } else if (b == '\b') {
      if (col > 0) --col;
    } else if (b == '\t') {
      do put(' ');
      while (col % 8 != 0);
    } else if (b != 0x07) {
      put(b);
    }
  }
  if (hidden == 0 && scrolled == 0) return;
  const std::string mend =
      lowest < kRows - 1
          ? "start it with " + std::to_string(lowest + 1) + " {x0A} to print below the end screen"
          : "the end screen fills every row: leave its last rows blank for the exit text";
  const std::string what =
      hidden > 0
          ? "prints over " + std::to_string(hidden) + " character" + (hidden == 1 ? "" : "s") +
                " of the end screen from its row " + std::to_string(first_hidden_row + 1) +
                " (DOS prints it from the top-left corner, where the cursor is)"
          : "scrolls the end screen up by " + std::to_string(scrolled) + " row" +
                (scrolled == 1 ? "" : "s") + ", so its first rows leave the screen";
  warn(out, "show.exit_text " + what + "; " + mend, std::nullopt, "show.exit_text");
}

}  // namespace

std::vector<Finding> authoring_warnings(const ShowImage& show, const std::set<u8>& at_origin) {
  std::vector<Finding> out;
  check_effects(show, out);
  check_tile_orders(show, out);
  check_exit_text(show, out);
  const ScriptUse use = walk_script_use(show, at_origin, out);
  check_standing_scroller(use, out);
  check_path_overlap(show, out);
  check_missing_cells(show, use, out);
  check_glyph_colours(show, use, out);
  return out;
}

}  // namespace sp::authoring
