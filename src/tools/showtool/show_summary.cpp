#include "tools/showtool/show_summary.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "pc/pc.h"
#include "show/script_walk.h"
#include "show/show_image.h"
#include "tools/showtool/script_text.h"
#include "tools/showtool/show_project.h"
#include "util/text.h"

namespace sp::showtool {
namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00" + hex(c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* lead_in_name(u8 code) {
  switch (code) {
    case 1:
      return "nothing";
    case 2:
      return "fade the text screen to black";
  }
  return "not listed: does nothing";
}
const char* opening_name(u8 code) {
  switch (code) {
    case 1:
      return "at once";
    case 2:
      return "fade in from black";
    case 3:
      return "tile by tile";
    case 4:
      return "slide up";
  }
  return "not listed: does nothing";
}
const char* closing_name(u8 code) {
  switch (code) {
    case 1:
      return "nothing";
    case 2:
      return "fade out";
    case 3:
      return "clear tile by tile";
    case 4:
      return "slide down";
  }
  return "not listed: does nothing";
}

std::string extent_text(const ScreenExtent& e) {
  if (e.empty()) return "none";
  return "x " + std::to_string(e.x_min) + ".." + std::to_string(e.x_max) + ", y " +
         std::to_string(e.y_min) + ".." + std::to_string(e.y_max);
}

std::string extent_json(const ScreenExtent& e) {
  if (e.empty()) return "null";
  return "{\"x_min\": " + std::to_string(e.x_min) + ", \"x_max\": " + std::to_string(e.x_max) +
         ", \"y_min\": " + std::to_string(e.y_min) + ", \"y_max\": " + std::to_string(e.y_max) +
         "}";
}

std::string finding_line(const Finding& f) {
  return (f.kind == Finding::Kind::kWarning ? "warning: " : "") + f.text;
}

std::string bytes_text(const ShowImage& show, u16 offset, int size, u8 trim) {
  std::vector<u8> bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(show.data8(u16(offset + i)));
  while (!bytes.empty() && bytes.back() == trim) bytes.pop_back();
  return format_plain_text(bytes);
}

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

void summarise_container(const ShowFile& file, ShowSummary& s) {
  const std::vector<u8> code(file.image.begin(),
                             file.image.begin() + std::ptrdiff_t(image::kCodeSize));
  const bool own_code = code == standard_code();
  const bool zero_code = std::all_of(code.begin(), code.end(), [](u8 b) { return b == 0; });
  s.program = own_code    ? ShowSummary::Program::kShowtool
              : zero_code ? ShowSummary::Program::kZero
                          : ShowSummary::Program::kOther;
  s.file_size = file.size();
  s.page_count_note = file.page_count_note();
  s.image_size = file.image.size();
  s.header_size = file.header_bytes.size();
  s.relocations = file.header.relocations;
}

void summarise_scroller(const ShowImage& show, ShowSummary& s) {
  s.glyph_width = show.glyph_width();
  s.glyph_height = show.glyph_height();
  s.scroller_width = show.scroller_width();
  s.scroll_speed = show.scroll_speed();
  s.scroll_buffer_used = scroll_geometry(show).true_used_size;
  const int columns = std::min<int>(show.scroller_width(), kMaxScrollerWidth);
  for (int c = 0; c < columns; ++c) {
    s.path_tops.add(show.column_offset(c));
    u16 offset = show.column_offset(c);
    for (int r = 0; r < std::min<int>(show.glyph_height(), kMaxGlyphRows); ++r) {
      offset = u16(offset + show.row_step(r));
      if (offset < kPictureSize) s.path_drawn.add(offset);
    }
  }
  std::set<u16> cells;
  for (int c = 0; c < 256; ++c) {
    if (show.glyph_offset(u8(c)) != 0) {
      s.glyph_codes.push_back(u8(c));
      cells.insert(show.glyph_offset(u8(c)));
    }
  }
  s.glyph_cells = cells.size();
}

void summarise_script(const ShowImage& show, ShowSummary& s) {
  const ScriptWalkEnd end = walk_script(show, [&](const ScriptItem& item) {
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
  if (end.restart_found) s.restart_at = end.pos;
  std::vector<u8> script_bytes;
  for (int i = 0; i < kScriptSize; ++i) script_bytes.push_back(show.script(u16(i)));
  s.script_text = decompile_script(script_bytes, show.scroll_speed());
}

}  // namespace

void ScreenExtent::add(int offset) {
  const int x = offset % 320, y = offset / 320;
  x_min = std::min(x_min, x);
  x_max = std::max(x_max, x);
  y_min = std::min(y_min, y);
  y_max = std::max(y_max, y);
}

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
  summarise_scroller(show, s);
  summarise_script(show, s);
  s.end_screen_length = show.end_screen_length();
  s.exit_text = bytes_text(show, field::kExitText, kExitTextSize, '$');
  s.findings = validate_show(show);
  return s;
}

void write_info_json(const ShowSummary& s, std::ostream& out) {
  const char* program = s.program == ShowSummary::Program::kShowtool ? "showtool"
                        : s.program == ShowSummary::Program::kZero   ? "zero"
                                                                     : "other";
  out << "{\n";
  out << "  \"file\": " << json_string(s.path) << ",\n";
  out << "  \"file_size\": " << s.file_size << ",\n";
  out << "  \"image_size\": " << s.image_size << ",\n";
  out << "  \"page_count_note\": " << json_string(s.page_count_note) << ",\n";
  out << "  \"relocations\": " << s.relocations << ",\n";
  out << "  \"program\": " << json_string(program) << ",\n";
  out << "  \"identification\": " << json_string(s.identification) << ",\n";
  out << "  \"effects\": {\"lead_in\": " << int(s.lead_in) << ", \"opening\": " << int(s.opening)
      << ", \"closing\": " << int(s.closing) << ", \"fade_out_steps\": " << int(s.fade_out_steps)
      << ", \"fade_in_steps\": " << int(s.fade_in_steps)
      << ", \"opening_slide_step\": " << s.opening_slide_step
      << ", \"closing_slide_step\": " << s.closing_slide_step
      << ", \"tile_order_in\": " << json_string(s.tiles_in)
      << ", \"tile_order_out\": " << json_string(s.tiles_out) << "},\n";
  out << "  \"scroller\": {\"glyph_width\": " << s.glyph_width
      << ", \"glyph_height\": " << s.glyph_height << ", \"scroller_width\": " << s.scroller_width
      << ", \"scroll_speed\": " << s.scroll_speed
      << ", \"scroll_buffer_used\": " << s.scroll_buffer_used
      << ", \"path_tops\": " << extent_json(s.path_tops)
      << ", \"path_drawn\": " << extent_json(s.path_drawn) << "},\n";
  out << "  \"glyphs\": {\"codes\": " << s.glyph_codes.size() << ", \"cells\": " << s.glyph_cells
      << ", \"list\": " << json_string(format_plain_text(s.glyph_codes)) << "},\n";
  out << "  \"script\": {\"restart_at\": " << s.restart_at
      << ", \"glyph_codes\": " << s.script_glyphs << ", \"speed_ups\": " << s.speed_ups
      << ", \"slow_downs\": " << s.slow_downs << ", \"palette_codes\": [";
  for (std::size_t i = 0; i < s.palette_codes.size(); ++i) {
    out << (i ? ", " : "") << json_string(s.palette_codes[i]);
  }
  out << "], \"text\": " << json_string(s.script_text) << "},\n";
  out << "  \"end_screen_length\": " << s.end_screen_length << ",\n";
  out << "  \"exit_text\": " << json_string(s.exit_text) << ",\n";
  out << "  \"valid\": " << (has_errors(s.findings) ? "false" : "true") << ",\n";
  out << "  \"findings\": [";
  for (std::size_t i = 0; i < s.findings.size(); ++i) {
    out << (i ? ", " : "") << "{\"kind\": "
        << (s.findings[i].kind == Finding::Kind::kError ? "\"error\"" : "\"warning\"")
        << ", \"text\": " << json_string(s.findings[i].text) << "}";
  }
  out << "]\n}\n";
}

void write_info_text(const ShowSummary& s, std::ostream& out) {
  const char* program = s.program == ShowSummary::Program::kShowtool ? "showtool's program"
                        : s.program == ShowSummary::Program::kZero   ? "no program code (all zero)"
                                                                     : "another program";
  out << s.path << ": " << with_commas(s.file_size) << " bytes; image " << with_commas(s.image_size)
      << " bytes; header " << s.header_size << " bytes with " << s.relocations << " relocations; "
      << program << "\n";
  if (!s.page_count_note.empty()) out << "  note: " << s.page_count_note << "\n";
  out << "identification: \"" << s.identification << "\"\n";
  out << "effects: lead-in " << int(s.lead_in) << " (" << lead_in_name(s.lead_in) << "), opening "
      << int(s.opening) << " (" << opening_name(s.opening) << "), closing " << int(s.closing)
      << " (" << closing_name(s.closing) << ")\n";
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
  if (s.restart_at >= 0) {
    out << s.script_glyphs << " glyph codes before the first {restart} at byte "
        << with_commas(std::size_t(s.restart_at));
  } else {
    out << "no {restart}";
  }
  out << "; " << s.speed_ups << " {speed+}, " << s.slow_downs << " {speed-}\n";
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
  out << "check: " << (s.findings.empty() ? "ok" : "") << "\n";
  for (const auto& f : s.findings) out << "  " << finding_line(f) << "\n";
}

}  // namespace sp::showtool
