/*
 * Condenses a show file into a ShowSummary and writes that summary as JSON or as text.
 * summarise_show takes the container facts straight from the file, then loads the show into an
 * emulated PC's memory and reads the fields, scroller path, glyphs and script from there. The two
 * writers work from the summary alone, so a new fact has to be gathered first and then given to
 * both. The script is kept in its script-language form, which the text writer prints line by line
 * and the JSON writer splits into items again.
 */
#include "tools/showtool/show_summary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "authoring/script_text.h"
#include "authoring/show_project.h"
#include "dos/dos_player.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "show/effects.h"
#include "show/script_walk.h"
#include "show/show_image.h"
#include "util/text.h"

namespace sp::showtool {

using namespace authoring;

namespace {

// Version of the layout of `info --json`: raised when a key changes meaning or goes away.
constexpr int kInfoSchema = 1;

// A text as valid UTF-8: a byte that is not part of a UTF-8 character becomes "\\xNN".
std::string utf8_text(const std::string& s) {
  // Whole characters are copied through unchanged; a length of 0 marks a byte that starts no valid
  // character, and only that one byte is escaped before decoding resumes at the next.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = utf8_char_at(s, i).length;
    if (length == 0) {
      // The cast matters where char is signed: without it a byte from 0x80 up would reach hex as a
      // negative number.
      out += "\\x" + hex(static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    out.append(s, i, length);
    i += length;
  }
  return out;
}

// A finding as {"kind", "text", "field", "value", "limit"}, with "script_byte" for one about a
// script byte; what the finding does not have is null. The text of a finding of the validation
// names its script byte, as check writes it; an author's warning's does not.
nlohmann::ordered_json finding_json(const Finding& f, bool byte_in_text) {
  const auto or_null = [](const std::string& s) -> nlohmann::ordered_json {
    if (s.empty()) return nullptr;
    return s;
  };
  nlohmann::ordered_json j = {
      {"kind", f.kind == Finding::Kind::kError ? "error" : "warning"},
      {"text", byte_in_text ? finding_text(f) : f.text()},
      {"field", or_null(byte_in_text || !f.words.field.empty() ? f.words.field : f.key)},
      {"value", or_null(f.words.value)},
      {"limit", or_null(f.words.limit)}};
  // The key is left out, not null, when the finding is about no script byte.
  if (f.script_byte) j["script_byte"] = *f.script_byte;
  return j;
}

// The script as its items: runs of glyph text, commands with their numbers, and single bytes
// ({xNN}), from its script-language form (line breaks are not part of the script).
nlohmann::ordered_json script_items(const std::string& text) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  // Glyph text gathers here across line breaks and printable {xNN} codes, and becomes one item
  // only when a command, another byte or the end of the text calls flush. An empty run adds no
  // item, so two commands in a row have nothing between them.
  std::string run;
  auto flush = [&] {
    if (!run.empty()) items.push_back({{"text", run}});
    run.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      ++i;
    } else if (text.compare(i, 2, "{{") == 0) {
      // A doubled brace stands for one literal brace, so this case has to be tested before the
      // single brace that opens a command.
      run += '{';
      i += 2;
    } else if (text[i] == '{') {
      const std::size_t end = text.find('}', i);
      std::istringstream words(text.substr(i + 1, end - i - 1));
      std::string name;
      words >> name;
      // Three characters beginning with x are a byte code: {x41} gives 0x41, which joins the run
      // as "A", while {x07} lies outside 0x20 to 0x7E and becomes {"byte": 7}.
      if (name.size() == 3 && (name[0] == 'x' || name[0] == 'X')) {
        const int b = std::stoi(name.substr(1), nullptr, 16);
        if (b >= 0x20 && b < 0x7F) {
          run += static_cast<char>(b);  // a glyph written as its code ({x20} ends a line)
        } else {
          flush();
          items.push_back({{"byte", b}});
        }
      } else {
        // Pending text goes out first, so that the items stay in script order.
        flush();
        nlohmann::ordered_json item = {{"command", name}};
        // Keys stay null for a command without numbers, which then gets its name alone. As an
        // example, {cycle 16 31 2} becomes {"command": "cycle", "first": 16, "end": 31, "delay":
        // 2}.
        const char* const* keys = nullptr;
        static const char* const kCycle[] = {"first", "end", "delay"};
        static const char* const kCopy[] = {"first", "end", "dest"};
        static const char* const kPause[] = {"frames"};
        if (name == "cycle") keys = kCycle;
        if (name == "copy") keys = kCopy;
        if (name == "pause") keys = kPause;
        for (int k = 0; keys != nullptr && k < (name == "pause" ? 1 : 3); ++k) {
          long v = 0;
          words >> v;
          item[keys[k]] = v;
        }
        items.push_back(std::move(item));
      }
      i = end + 1;
    } else {
      // Plain text is taken in one piece up to the next brace or line break, or to the end of the
      // text when there is neither.
      const std::size_t next = text.find_first_of("{\n", i);
      run += text.substr(i, next == std::string::npos ? std::string::npos : next - i);
      i = next == std::string::npos ? text.size() : next;
    }
  }
  // Text after the last command is still pending here and would be lost without this call.
  flush();
  return items;
}

// The name of the effect that `selector` runs for `code`, from the table of effects.
std::string effect_name(EffectSelector selector, u8 code) {
  // A code with no entry in the table is legal input here: it gets a fixed phrase instead of a
  // name.
  const Effect* e = find_effect(selector, code);
  return e != nullptr ? std::string(e->name) : "not listed: does nothing";
}

// The bounds are inclusive at both ends; an extent to which nothing was added reads "none" instead
// of showing its starting bounds.
std::string extent_text(const ScreenExtent& e) {
  if (e.empty()) return "none";
  return "x " + std::to_string(e.x_min) + ".." + std::to_string(e.x_max) + ", y " +
         std::to_string(e.y_min) + ".." + std::to_string(e.y_max);
}

// An empty extent becomes null, so that a reader of the JSON can't take its bounds for
// coordinates.
nlohmann::ordered_json extent_json(const ScreenExtent& e) {
  if (e.empty()) return nullptr;
  return {{"x_min", e.x_min}, {"x_max", e.x_max}, {"y_min", e.y_min}, {"y_max", e.y_max}};
}

// Reads a fixed-size field and drops the padding byte `trim` from its end only; the same byte
// inside the text stays. With '$' as `trim`, "A$B$$" gives "A$B", and a field of nothing but
// padding gives an empty text.
std::string bytes_text(const ShowImage& show, u16 offset, int size, u8 trim) {
  std::vector<u8> bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(show.data8(u16(offset + i)));
  while (!bytes.empty() && bytes.back() == trim) bytes.pop_back();
  return format_plain_text(bytes);
}

// Counts distinct byte values, so a repeated tile lowers the number: 160 entries with one value
// used twice give 159. A table of zeros is named as such, since it would otherwise count as one
// tile.
std::string tiles_text(const ShowImage& show, u16 base) {
  std::set<u8> distinct;
  bool zero = true;
  for (int i = 0; i < kTileOrderSize; ++i) {
    const u8 b = show.data8(u16(base + i));
    distinct.insert(b);
    zero &= b == 0;
  }
  if (zero) return "all zero";
  return std::to_string(distinct.size()) + " different tiles of 160";
}

// Needs an image of at least kCodeSize bytes, because the program code is cut from its front by
// iterator arithmetic. A version found in the code decides the program's kind first, then a code
// area of zeros; whatever is left counts as another program.
void summarise_container(const ShowFile& file, ShowSummary& s) {
  const std::vector<u8> code(file.image.begin(),
                             file.image.begin() + std::ptrdiff_t(image::kCodeSize));
  const std::optional<std::string> version = dos_player::version_of(code);
  const bool zero_code = std::all_of(code.begin(), code.end(), [](u8 b) { return b == 0; });
  s.program = version     ? ShowSummary::Program::kDosPlayer
              : zero_code ? ShowSummary::Program::kZero
                          : ShowSummary::Program::kOther;
  s.dos_player_version = version.value_or("");
  // This compares the whole code area byte for byte, so a player with the right version but one
  // changed byte is not current.
  s.current_dos_player = code == standard_code();
  s.file_size = file.size();
  s.file_goes_on = file.goes_on;
  s.page_count_note = file.page_count_note();
  s.image_size = file.image.size();
  s.header_size = file.header_bytes.size();
  s.relocations = file.header.relocations;
}

// Collects the scroller's sizes, the screen area its path covers and the codes that have a glyph
// cell.
void summarise_scroller(const ShowImage& show, ShowSummary& s) {
  s.glyph_width = show.glyph_width();
  s.glyph_height = show.glyph_height();
  s.scroller_width = show.scroller_width();
  s.scroll_speed = show.scroll_speed();
  s.scroll_buffer_used = scroll_geometry(show).true_used_size;
  // The width and the glyph height come from the show and may exceed the limits, so both loops are
  // clamped to the largest sizes; the summary still reports the numbers as they stand in the show.
  const int columns = std::min<int>(show.scroller_width(), kMaxScrollerWidth);
  for (int c = 0; c < columns; ++c) {
    s.path_tops.add(show.column_offset(c));
    u16 offset = show.column_offset(c);
    for (int r = 0; r < std::min<int>(show.glyph_height(), kMaxGlyphRows); ++r) {
      // Each row's step is added before the position is noted, so the column top itself enters
      // path_drawn only if a step leads there. The sum wraps at 16 bits, 65,530 + 10 giving 4, and
      // a position at or beyond kPictureSize is left out while the walk goes on.
      offset = u16(offset + show.row_step(r));
      if (offset < kPictureSize) s.path_drawn.add(offset);
    }
  }
  std::set<u16> cells;
  for (int c = 0; c < 256; ++c) {
    // Offset 0 means that the code has no cell of its own. The two vectors grow together, entry i
    // of one belonging to entry i of the other, while the set counts a cell shared by several
    // codes once.
    if (show.glyph_offset(u8(c)) != 0) {
      s.glyph_codes.push_back(u8(c));
      s.glyph_cell_of.push_back(show.glyph_offset(u8(c)));
      cells.insert(show.glyph_offset(u8(c)));
    }
  }
  s.glyph_cells = cells.size();
}

// Gets its counts from walking the script item by item, but its text from the whole script area,
// so the text can hold more than was counted.
void summarise_script(const ShowImage& show, ShowSummary& s) {
  const ScriptWalkEnd end = walk_script(show, [&](const ScriptItem& item) {
    // Writes parameter k as a number, for palette commands rebuilt in script-language form.
    auto p = [&](int k) { return std::to_string(item.parameters[k]); };
    if (item.glyph) {
      ++s.script_glyphs;
    } else if (item.is(ScriptCode::SPEED_UP)) {
      ++s.speed_ups;
    } else if (item.is(ScriptCode::SLOW_DOWN)) {
      ++s.slow_downs;
    } else if (item.is(ScriptCode::CYCLE_ADD)) {
      s.palette_codes.push_back("{cycle " + p(0) + " " + p(1) + " " + p(2) + "}");
    } else if (item.is(ScriptCode::PALETTE_COPY)) {
      s.palette_codes.push_back("{copy " + p(0) + " " + p(1) + " " + p(2) + "}");
    } else if (item.is(ScriptCode::CYCLE_RESTORE)) {
      s.palette_codes.push_back("{restore}");
    } else if (item.is(ScriptCode::CYCLE_DROP)) {
      s.palette_codes.push_back("{drop}");
    }
  });
  // Without a restart the field keeps its initial value; write_info_text takes a negative one to
  // mean that there is none.
  if (end.restart_found) s.restart_at = end.pos;
  std::vector<u8> script_bytes;
  for (int i = 0; i < kScriptSize; ++i) script_bytes.push_back(show.script(u16(i)));
  // The show's scroll speed is passed along because the script-language form is made from the
  // bytes together with it.
  s.script_text = decompile_script(script_bytes, show.scroll_speed());
}

}  // namespace

// Splits a linear screen offset into column and row and widens the bounds to take it in. If the
// screen is 320 wide, offset 645 is x 5, y 2.
void ScreenExtent::add(int offset) {
  const int x = offset % machine::kScreenWidth, y = offset / machine::kScreenWidth;
  x_min = std::min(x_min, x);
  x_max = std::max(x_max, x);
  y_min = std::min(y_min, y);
  y_max = std::max(y_max, y);
}

// The show has to be loaded into the PC's memory before ShowImage reads any field. The tile orders
// are kept twice, as a short text for write_info_text and entry by entry for write_info_json.
ShowSummary summarise_show(const std::string& path, const ShowFile& file) {
  Pc pc;
  load_show(pc, file);
  const ShowImage show(pc.memory());
  ShowSummary s;
  s.path = path;
  summarise_container(file, s);
  s.identification = bytes_text(show, field::kIdentificationText, 32, ' ');
  s.lead_in = show.lead_in_effect();
  s.opening = show.opening_effect();
  s.closing = show.closing_effect();
  s.fade_out_steps = show.fade_out_steps();
  s.fade_in_steps = show.fade_in_steps();
  s.opening_slide_step = show.opening_slide_step();
  s.closing_slide_step = show.closing_slide_step();
  s.tiles_in = tiles_text(show, field::kTileOrderIn);
  s.tiles_out = tiles_text(show, field::kTileOrderOut);
  for (int i = 0; i < kTileOrderSize; ++i) {
    s.tile_order_in.push_back(show.tile_order_in(i));
    s.tile_order_out.push_back(show.tile_order_out(i));
  }
  summarise_scroller(show, s);
  summarise_script(show, s);
  s.end_screen_length = show.end_screen_length();
  s.exit_text = bytes_text(show, field::kExitText, kExitTextSize, '$');
  // Findings and warnings stay in separate lists because the JSON writer words them differently
  // and judges validity by the findings alone.
  s.findings = validate_show(show);
  s.warnings = authoring_warnings(show);
  return s;
}

// Gives a failure the same two-space JSON form as a summary, with the status and the reason in
// place of the show's facts.
void write_info_json_error(const std::string& file, int status, const std::string& error,
                           std::ostream& out) {
  const nlohmann::ordered_json doc = {{"file", file}, {"status", status}, {"error", error}};
  out << doc.dump(2) << "\n";
}

// Builds the whole document before writing anything; the ordered JSON type keeps the keys in the
// order given here.
void write_info_json(const ShowSummary& s, std::ostream& out) {
  using json = nlohmann::ordered_json;
  const char* program = s.program == ShowSummary::Program::kDosPlayer ? "dos-player"
                        : s.program == ShowSummary::Program::kZero    ? "zero"
                                                                      : "other";
  auto effect = [](EffectSelector selector, u8 code) {
    const Effect* e = find_effect(selector, code);
    json j = {{"code", code}, {"name", effect_name(selector, code)}};
    // The key appears only for an effect in the table; an unlisted code has just its number and
    // the fallback name.
    if (e != nullptr) j["key"] = e->key;
    return j;
  };
  json glyphs = json::array();
  for (std::size_t i = 0; i < s.glyph_codes.size(); ++i) {
    const u8 c = s.glyph_codes[i];
    const u16 cell = s.glyph_cell_of[i];
    // The cell is an array of column and row, split from the linear offset as in
    // ScreenExtent::add.
    glyphs.push_back({{"code", c},
                      {"char", format_plain_text(std::span(&c, 1))},
                      {"cell", {cell % machine::kScreenWidth, cell / machine::kScreenWidth}}});
  }
  json found = json::array();
  // Validation findings come before the author's warnings, and the flag tells finding_json which
  // of the two it has.
  for (const auto& f : s.findings) found.push_back(finding_json(f, true));
  for (const auto& w : s.warnings) found.push_back(finding_json(w, false));
  // The path goes through utf8_text because the library's dump throws on a string that is not
  // valid UTF-8, and a file name may hold any bytes. The "valid" key looks at errors among the
  // findings only, so a show with nothing but warnings is still valid.
  json doc = {
      {"schema", kInfoSchema},
      {"file", utf8_text(s.path)},
      {"file_size", s.file_size},
      {"image_size", s.image_size},
      {"file_goes_on", s.file_goes_on},
      {"page_count_note", s.page_count_note},
      {"relocations", s.relocations},
      {"program", program},
      {"identification", s.identification},
      {"effects",
       {{"lead_in", effect(EffectSelector::lead_in, s.lead_in)},
        {"opening", effect(EffectSelector::opening, s.opening)},
        {"closing", effect(EffectSelector::closing, s.closing)},
        {"fade_out_steps", s.fade_out_steps},
        {"fade_in_steps", s.fade_in_steps},
        {"opening_slide_step", s.opening_slide_step},
        {"closing_slide_step", s.closing_slide_step},
        {"tile_order_in", s.tile_order_in},
        {"tile_order_out", s.tile_order_out}}},
      {"scroller",
       {{"glyph_width", s.glyph_width},
        {"glyph_height", s.glyph_height},
        {"scroller_width", s.scroller_width},
        {"scroll_speed", s.scroll_speed},
        {"scroll_buffer_used", s.scroll_buffer_used},
        {"path_tops", extent_json(s.path_tops)},
        {"path_drawn", extent_json(s.path_drawn)}}},
      {"glyphs", {{"codes", s.glyph_codes.size()}, {"cells", s.glyph_cells}, {"list", glyphs}}},
      {"script",
       {{"restart_at", s.restart_at},
        {"glyph_codes", s.script_glyphs},
        {"speed_ups", s.speed_ups},
        {"slow_downs", s.slow_downs},
        {"palette_codes", s.palette_codes},
        {"items", script_items(s.script_text)}}},
      {"end_screen_length", s.end_screen_length},
      {"exit_text", s.exit_text},
      {"valid", !has_errors(s.findings)},
      {"findings", found},
  };
  // These two keys are present only for the DOS player, since no other program has a version to
  // report.
  if (s.program == ShowSummary::Program::kDosPlayer) {
    doc["program_version"] = s.dos_player_version;
    doc["program_current"] = s.current_dos_player;
  }
  out << doc.dump(2) << "\n";
}

// The two other kinds of program are worded first; the DOS player then replaces that text with its
// version, and with a remark if its code differs from the current one.
void write_info_text(const ShowSummary& s, std::ostream& out) {
  std::string program =
      s.program == ShowSummary::Program::kZero ? "no program code (all zero)" : "another program";
  if (s.program == ShowSummary::Program::kDosPlayer) {
    program = "showplayer's DOS player " + s.dos_player_version +
              (s.current_dos_player
                   ? ""
                   : " (not the one of this showtool, " + dos_player::version() + ", or changed)");
  }
  // A file that goes on beyond what was read has a size known only as a lower bound, hence "more
  // than".
  out << s.path << ": " << (s.file_goes_on ? "more than " : "") << with_commas(s.file_size)
      << " bytes; image " << with_commas(s.image_size) << " bytes; header " << s.header_size
      << " bytes with " << s.relocations << " relocations; " << program << "\n";
  if (!s.page_count_note.empty()) out << "  note: " << s.page_count_note << "\n";
  out << "identification: \"" << s.identification << "\"\n";
  // The codes are cast to int because a stream would print a u8 as a character.
  out << "effects: lead-in " << int(s.lead_in) << " ("
      << effect_name(EffectSelector::lead_in, s.lead_in) << "), opening " << int(s.opening) << " ("
      << effect_name(EffectSelector::opening, s.opening) << "), closing " << int(s.closing) << " ("
      << effect_name(EffectSelector::closing, s.closing) << ")\n";
  out << "  fade steps: lead-in " << int(s.fade_out_steps) << ", fade-in " << int(s.fade_in_steps)
      << "; slide steps: up " << s.opening_slide_step << ", down " << s.closing_slide_step << "\n";
  out << "  tiles: in " << s.tiles_in << ", out " << s.tiles_out << "\n";
  out << "scroller: glyphs " << s.glyph_width << " × " << s.glyph_height << ", " << s.scroller_width
      << " columns, speed " << s.scroll_speed << ", scroll buffer "
      << with_commas(std::size_t(s.scroll_buffer_used)) << " of 32,000 bytes\n";
  out << "  path: column tops " << extent_text(s.path_tops) << "; drawn "
      << extent_text(s.path_drawn) << "\n";
  out << "glyphs: " << s.glyph_codes.size() << " codes with a cell of their own, " << s.glyph_cells
      << " different cells: " << format_plain_text(s.glyph_codes) << "\n";
  out << "script: ";
  // Byte 0 is a valid place for the restart, so only a negative position means none.
  if (s.restart_at >= 0) {
    out << s.script_glyphs << " glyph codes before the first {restart} at byte "
        << with_commas(std::size_t(s.restart_at));
  } else {
    out << "no {restart}";
  }
  out << "; " << s.speed_ups << " {speed+}, " << s.slow_downs << " {speed-}\n";
  // The script is split at its line breaks and each line marked, which keeps it apart from the
  // report's own lines.
  std::istringstream lines(s.script_text);
  for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
  out << "palette codes: ";
  if (s.palette_codes.empty()) out << "none";
  for (std::size_t i = 0; i < s.palette_codes.size(); ++i) {
    out << (i ? " " : "") << s.palette_codes[i];
  }
  out << "\n";
  out << "end screen: " << with_commas(s.end_screen_length) << " bytes shown\n";
  out << "exit text: \"" << s.exit_text << "\"\n";
  // One warning is enough to withhold "ok" here, although the JSON would still call such a show
  // valid.
  out << "check: " << (s.findings.empty() && s.warnings.empty() ? "ok" : "") << "\n";
  for (const auto& f : s.findings) out << "  " << finding_line(f) << "\n";
  for (const auto& w : s.warnings) out << "  " << finding_line(w) << "\n";
}

}  // namespace sp::showtool
