#include "tools/showtool/commands.h"

#include "host/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "host/exit_status.h"
#include "host/output_file.h"
#include "pc/pc.h"
#include "scroller/script_code.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "tools/showtool/authoring_checks.h"
#include "tools/showtool/show_project.h"
#include "util/text.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

// Reads and parses a show; on failure prints why and sets `status`.
std::optional<ShowFile> open_show(const std::string& path, std::ostream& err, int& status) {
  std::string error;
  const auto bytes = read_show_file_bytes(path, error);
  if (!bytes) {
    err << path << ": cannot read: " << error << "\n";
    status = kExitHostFailed;
    return std::nullopt;
  }
  try {
    return parse_show_file(bytes->bytes, bytes->goes_on);
  } catch (const MalformedShow& e) {
    for (const auto& p : e.problems()) err << path << ": " << p << "\n";
    status = kExitMalformed;
    return std::nullopt;
  }
}

std::string finding_line(const Finding& f) {
  return (f.kind == Finding::Kind::kWarning ? "warning: " : "") + f.text;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// --- info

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

struct Extent {
  int x_min = 320, x_max = -1, y_min = 1000, y_max = -1;
  void add(int offset) {
    const int x = offset % 320, y = offset / 320;
    x_min = std::min(x_min, x);
    x_max = std::max(x_max, x);
    y_min = std::min(y_min, y);
    y_max = std::max(y_max, y);
  }
  bool empty() const { return x_max < 0; }
  std::string text() const {
    if (empty()) return "none";
    return "x " + std::to_string(x_min) + ".." + std::to_string(x_max) + ", y " +
           std::to_string(y_min) + ".." + std::to_string(y_max);
  }
  std::string json() const {
    if (empty()) return "null";
    return "{\"x_min\": " + std::to_string(x_min) + ", \"x_max\": " + std::to_string(x_max) +
           ", \"y_min\": " + std::to_string(y_min) + ", \"y_max\": " + std::to_string(y_max) + "}";
  }
};

struct ScriptSummary {
  int restart_at = -1;                     // byte of the first RESTART
  int glyphs = 0;                          // glyph codes before it
  std::vector<std::string> palette_codes;  // in order, as commands
  int speed_ups = 0, slow_downs = 0;
};

ScriptSummary summarise_script(const ShowImage& show) {
  ScriptSummary s;
  for (int pos = 0; pos < kScriptSize;) {
    const u8 b = show.script(u16(pos));
    if (pos + parameter_count(b) >= kScriptSize) break;
    auto p = [&](int k) { return std::to_string(show.script(u16(pos + k))); };
    if (is_glyph_code(b)) {
      ++s.glyphs;
    } else if (b == u8(ScriptCode::RESTART)) {
      s.restart_at = pos;
      break;
    } else if (b == u8(ScriptCode::SPEED_UP)) {
      ++s.speed_ups;
    } else if (b == u8(ScriptCode::SLOW_DOWN)) {
      ++s.slow_downs;
    } else if (b == u8(ScriptCode::CYCLE_ADD)) {
      s.palette_codes.push_back("{cycle " + p(1) + " " + p(2) + " " + p(3) + "}");
    } else if (b == u8(ScriptCode::PALETTE_COPY)) {
      s.palette_codes.push_back("{copy " + p(1) + " " + p(2) + " " + p(3) + "}");
    } else if (b == u8(ScriptCode::CYCLE_RESTORE)) {
      s.palette_codes.push_back("{restore}");
    } else if (b == u8(ScriptCode::CYCLE_DROP)) {
      s.palette_codes.push_back("{drop}");
    }
    pos += 1 + parameter_count(b);
  }
  return s;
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

}  // namespace

int info_command(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(path, err, status);
  if (!file) return status;
  Pc pc;
  load_show(pc, *file);
  const ShowImage show(pc.memory());
  const auto findings = validate_show(show);

  const std::vector<u8> code(file->image.begin(),
                             file->image.begin() + std::ptrdiff_t(image::kCodeSize));
  const bool own_code = code == standard_code();
  const bool zero_code = std::all_of(code.begin(), code.end(), [](u8 b) { return b == 0; });
  const char* program = own_code ? "showtool" : zero_code ? "zero" : "other";
  const std::size_t file_size = file->size();
  const std::string page_counts = file->page_count_note();

  const int columns = std::min<int>(show.scroller_width(), kMaxScrollerWidth);
  Extent tops, drawn;
  for (int c = 0; c < columns; ++c) {
    tops.add(show.column_offset(c));
    u16 offset = show.column_offset(c);
    for (int r = 0; r < std::min<int>(show.glyph_height(), kMaxGlyphRows); ++r) {
      offset = u16(offset + show.row_step(r));
      if (offset < kPictureSize) drawn.add(offset);
    }
  }
  std::vector<u8> codes;
  std::set<u16> cells;
  for (int c = 0; c < 256; ++c) {
    if (show.glyph_offset(u8(c)) != 0) {
      codes.push_back(u8(c));
      cells.insert(show.glyph_offset(u8(c)));
    }
  }
  const ScriptSummary script = summarise_script(show);
  std::vector<u8> script_bytes;
  for (int i = 0; i < kScriptSize; ++i) script_bytes.push_back(show.script(u16(i)));
  const std::string script_text = decompile_script(script_bytes, show.scroll_speed());
  const std::uint64_t used = scroll_geometry(show).true_used_size;
  const std::string identification = bytes_text(show, field::kIdentificationText, 32, ' ');
  const std::string exit_text = bytes_text(show, field::kExitText, kExitTextSize, '$');

  if (json) {
    out << "{\n";
    out << "  \"file\": " << json_string(path) << ",\n";
    out << "  \"file_size\": " << file_size << ",\n";
    out << "  \"image_size\": " << file->image.size() << ",\n";
    out << "  \"page_count_note\": " << json_string(page_counts) << ",\n";
    out << "  \"relocations\": " << file->header.relocations << ",\n";
    out << "  \"program\": " << json_string(program) << ",\n";
    out << "  \"identification\": " << json_string(identification) << ",\n";
    out << "  \"effects\": {\"lead_in\": " << int(show.lead_in_effect())
        << ", \"opening\": " << int(show.opening_effect())
        << ", \"closing\": " << int(show.closing_effect())
        << ", \"fade_out_steps\": " << int(show.fade_out_steps())
        << ", \"fade_in_steps\": " << int(show.fade_in_steps())
        << ", \"opening_slide_step\": " << show.opening_slide_step()
        << ", \"closing_slide_step\": " << show.closing_slide_step()
        << ", \"tile_order_in\": " << json_string(tiles_text(show, field::kTileOrderIn))
        << ", \"tile_order_out\": " << json_string(tiles_text(show, field::kTileOrderOut))
        << "},\n";
    out << "  \"scroller\": {\"glyph_width\": " << show.glyph_width()
        << ", \"glyph_height\": " << show.glyph_height()
        << ", \"scroller_width\": " << show.scroller_width()
        << ", \"scroll_speed\": " << show.scroll_speed() << ", \"scroll_buffer_used\": " << used
        << ", \"path_tops\": " << tops.json() << ", \"path_drawn\": " << drawn.json() << "},\n";
    out << "  \"glyphs\": {\"codes\": " << codes.size() << ", \"cells\": " << cells.size()
        << ", \"list\": " << json_string(format_plain_text(codes)) << "},\n";
    out << "  \"script\": {\"restart_at\": " << script.restart_at
        << ", \"glyph_codes\": " << script.glyphs << ", \"speed_ups\": " << script.speed_ups
        << ", \"slow_downs\": " << script.slow_downs << ", \"palette_codes\": [";
    for (std::size_t i = 0; i < script.palette_codes.size(); ++i) {
      out << (i ? ", " : "") << json_string(script.palette_codes[i]);
    }
    out << "], \"text\": " << json_string(script_text) << "},\n";
    out << "  \"end_screen_length\": " << show.end_screen_length() << ",\n";
    out << "  \"exit_text\": " << json_string(exit_text) << ",\n";
    out << "  \"valid\": " << (has_errors(findings) ? "false" : "true") << ",\n";
    out << "  \"findings\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      out << (i ? ", " : "") << "{\"kind\": "
          << (findings[i].kind == Finding::Kind::kError ? "\"error\"" : "\"warning\"")
          << ", \"text\": " << json_string(findings[i].text) << "}";
    }
    out << "]\n}\n";
  } else {
    out << path << ": " << with_commas(file_size)
        << " bytes; image " + with_commas(file->image.size()) << " bytes; header "
        << file->header_bytes.size() << " bytes with " << file->header.relocations
        << " relocations; "
        << (own_code    ? "showtool's program"
            : zero_code ? "no program code (all zero)"
                        : "another program")
        << "\n";
    if (!page_counts.empty()) out << "  note: " << page_counts << "\n";
    out << "identification: \"" << identification << "\"\n";
    out << "effects: lead-in " << int(show.lead_in_effect()) << " ("
        << lead_in_name(show.lead_in_effect()) << "), opening " << int(show.opening_effect())
        << " (" << opening_name(show.opening_effect()) << "), closing "
        << int(show.closing_effect()) << " (" << closing_name(show.closing_effect()) << ")\n";
    out << "  fade steps: lead-in " << int(show.fade_out_steps()) << ", fade-in "
        << int(show.fade_in_steps()) << "; slide steps: up " << show.opening_slide_step()
        << ", down " << show.closing_slide_step() << "\n";
    out << "  tiles: in " << tiles_text(show, field::kTileOrderIn) << ", out "
        << tiles_text(show, field::kTileOrderOut) << "\n";
    out << "scroller: glyphs " << show.glyph_width() << " × " << show.glyph_height() << ", "
        << show.scroller_width() << " columns, speed " << show.scroll_speed() << ", scroll buffer "
        << with_commas(std::size_t(used)) << " of 32,000 bytes\n";
    out << "  path: column tops " << tops.text() << "; drawn " << drawn.text() << "\n";
    out << "glyphs: " << codes.size() << " codes with a cell of their own, " << cells.size()
        << " different cells: " << format_plain_text(codes) << "\n";
    out << "script: ";
    if (script.restart_at >= 0) {
      out << script.glyphs << " glyph codes before the first {restart} at byte "
          << with_commas(std::size_t(script.restart_at));
    } else {
      out << "no {restart}";
    }
    out << "; " << script.speed_ups << " {speed+}, " << script.slow_downs << " {speed-}\n";
    std::istringstream lines(script_text);
    for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
    out << "palette codes: ";
    if (script.palette_codes.empty()) out << "none";
    for (std::size_t i = 0; i < script.palette_codes.size(); ++i) {
      out << (i ? " " : "") << script.palette_codes[i];
    }
    out << "\n";
    out << "end screen: " << with_commas(show.end_screen_length()) << " bytes shown\n";
    out << "exit text: \"" << exit_text << "\"\n";
    out << "check: " << (findings.empty() ? "ok" : "") << "\n";
    for (const auto& f : findings) out << "  " << finding_line(f) << "\n";
  }
  return kExitOk;
}

// The authoring warnings of a show as findings: "script byte N: ..." for a script byte.
std::vector<Finding> authoring_findings(const ShowFile& file, const std::set<u8>& at_origin = {}) {
  Pc pc;
  load_show(pc, file);
  std::vector<Finding> findings;
  for (const auto& w : authoring_warnings(ShowImage(pc.memory()), at_origin)) {
    findings.push_back(
        {Finding::Kind::kWarning,
         (w.script_byte ? "script byte " + with_commas(*w.script_byte) + ": " : std::string()) +
             w.text});
  }
  return findings;
}

int check_command(const std::vector<std::string>& shows, bool strict, std::ostream& out,
                  std::ostream& err) {
  bool failed = false;
  bool unreadable = false;
  for (const auto& path : shows) {
    int status = kExitOk;
    const auto file = open_show(path, out, status);
    if (!file) {
      failed |= status == kExitMalformed;
      unreadable |= status == kExitHostFailed;
      continue;
    }
    auto findings = validate_show_file(*file);
    for (auto& f : authoring_findings(*file)) findings.push_back(std::move(f));
    for (const auto& f : findings) out << path << ": " << finding_line(f) << "\n";
    if (findings.empty()) out << path << ": ok\n";
    failed |= has_errors(findings) || (strict && !findings.empty());
  }
  (void)err;
  return failed ? kExitMalformed : unreadable ? kExitHostFailed : kExitOk;
}

int extract_command(const std::string& show_path, const fs::path& dir, bool force,
                    std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(show_path, err, status);
  if (!file) return status;
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return kExitHostFailed;
  }
  if (fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !force) {
    err << "showtool: " << dir.string()
        << " is not empty; extract writes only into an empty or new folder (--force writes "
           "into it anyway)\n";
    return kExitHostFailed;
  }
  const ProjectFiles project = extract_project(*file);
  fs::create_directories(dir, ec);
  if (ec) {
    err << "showtool: cannot make " << dir.string() << ": " << ec.message() << "\n";
    return kExitHostFailed;
  }
  for (const auto& [name, bytes] : project.files) {
    if (same_file(dir / name, show_path)) {
      err << "showtool: " << (dir / name).string() << " is the show being extracted\n";
      return kExitHostFailed;
    }
  }
  try {
    write_files(dir, project.files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "extracted " << show_path << " into " << dir.string() << ":";
  for (const auto& [name, bytes] : project.files) out << " " << name;
  out << "\n";
  return kExitOk;
}

namespace {

// "script byte 1,234: ..." names a byte of the compiled script.
std::optional<std::size_t> script_byte_of(const std::string& text) {
  const std::string prefix = "script byte ";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  std::size_t value = 0;
  std::size_t i = prefix.size();
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ',');
       ++i) {
    if (text[i] != ',') value = value * 10 + std::size_t(text[i] - '0');
  }
  return i < text.size() && text[i] == ':' ? std::optional(value) : std::nullopt;
}

// A finding of the validation in the names of show.toml: the key of its place in
// BuiltShow::places ("" for none) and its text.
struct ProjectTerms {
  std::string key;
  std::string text;
};

std::string point_text(const std::string& offset_with_commas) {
  std::string digits;
  for (char c : offset_with_commas) {
    if (c != ',') digits += c;
  }
  const long offset = std::stol(digits);
  return "[" + std::to_string(offset % 320) + ", " + std::to_string(offset / 320) + "]";
}

ProjectTerms in_project_terms(const std::string& text) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"glyph_height", "scroller.glyph_height"},
      {"glyph_width", "scroller.glyph_width"},
      {"scroller_width", "scroller.path"},
      {"end_screen_length", "show.end_screen_length"},
      {"exit_text", "show.exit_text"},
      {"opening_slide_step", "effects.opening_slide_step"},
      {"closing_slide_step", "effects.closing_slide_step"},
      {"last_cycle", "working_storage.last_cycle"},
  };
  std::smatch m;
  static const std::regex column(R"(^column_offsets\[(\d+)\] is ([\d,]+)(.*)$)");
  static const std::regex glyph(R"(^glyph_offsets\[0x([0-9A-F]{2})\] is ([\d,]+)(.*)$)");
  static const std::regex tiles(R"(^(tile_order_(in|out))\[(\d+)\](.*)$)");
  if (std::regex_match(text, m, column)) {
    return {"scroller.path[" + m[1].str() + "]",
            "scroller.path[" + m[1].str() + "] is " + point_text(m[2].str()) + m[3].str()};
  }
  if (std::regex_match(text, m, glyph)) {
    const u8 code = static_cast<u8>(std::stoi(m[1].str(), nullptr, 16));
    return {"glyphs.0x" + m[1].str(), "glyphs.\"" + format_plain_text(std::span(&code, 1)) +
                                          "\" is " + point_text(m[2].str()) + m[3].str()};
  }
  if (std::regex_match(text, m, tiles)) {
    return {"effects." + m[1].str() + "[" + m[3].str() + "]",
            "effects." + m[1].str() + "[" + m[3].str() + "]" + m[4].str()};
  }
  if (text.rfind("(scroller_width + glyph_width) × glyph_height", 0) == 0) {
    return {"scroller.path", "the path's columns and the glyph cell: " + text};
  }
  for (const auto& [name, key] : kNames) {
    const std::string prefix = std::string(name) + " ";
    if (text.rfind(prefix, 0) == 0) return {key, key + text.substr(std::string(name).size())};
  }
  return {"", text};
}

}  // namespace

int build_command(const fs::path& dir, const fs::path& output, const BuildCommandOptions& options,
                  std::ostream& out, std::ostream& err) {
  const std::string& template_path = options.template_show;
  int status = kExitOk;
  std::optional<ShowFile> template_show;
  if (!template_path.empty()) {
    template_show = open_show(template_path, err, status);
    if (!template_show) return status;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return kExitHostFailed;
  }
  bool read_failed = false;
  const ProjectReader reader = [&](const std::string& name, std::size_t cap, const char* kind) {
    std::string error;
    auto bytes = read_binary_file(dir / name, cap, kind, error);
    if (!bytes) {
      read_failed = true;
      throw ProjectError(name + ": cannot read: " + error);
    }
    return *bytes;
  };
  BuiltShow built;
  try {
    built = build_project(reader, template_show ? &*template_show : nullptr,
                          BuildOptions{options.nearest});
  } catch (const std::exception& e) {
    err << (dir / "").string() << e.what() << "\n";
    return read_failed ? kExitHostFailed : kExitMalformed;
  }
  std::vector<fs::path> inputs;
  for (const auto& name : built.inputs) inputs.push_back(dir / name);
  if (!template_path.empty()) inputs.emplace_back(template_path);
  for (const auto& input : inputs) {
    if (same_file(input, output)) {
      err << "showtool: " << output.string() << " is an input of the build (" << input.string()
          << "); no command writes its input\n";
      return kExitHostFailed;
    }
  }

  for (const auto& w : built.warnings) {
    err << (dir / w.file).string();
    if (w.pos) err << ":" << w.pos->line << ":" << w.pos->column;
    err << ": warning: " << w.text << "\n";
  }
  const ShowFile built_file = parse_show_file(built.executable);
  auto findings = validate_show_file(built_file);
  std::set<u8> at_origin;  // glyph codes that show.toml lists at [0, 0]
  for (const auto& [key, pos] : built.places) {
    if (key.rfind("glyphs.0x", 0) == 0) {
      const u8 code = static_cast<u8>(std::stoi(key.substr(9), nullptr, 16));
      if (built_file.image[image::kDataArea + field::kGlyphOffsets + 2 * code] == 0 &&
          built_file.image[image::kDataArea + field::kGlyphOffsets + 2 * code + 1] == 0) {
        at_origin.insert(code);
      }
    }
  }
  for (const auto& f : findings) {
    const auto byte = script_byte_of(f.text);
    const ProjectTerms terms = in_project_terms(f.text);
    auto place = built.places.find(terms.key);
    if (place == built.places.end())
      place = built.places.find(terms.key.substr(0, terms.key.find('[')));
    if (byte && *byte < built.script.positions.size()) {
      const SourcePos pos = built.script.positions[*byte];
      err << (dir / built.script_file).string() << ":" << pos.line << ":" << pos.column << ": ";
      const std::size_t colon = f.text.find(": ");
      err << finding_line({f.kind, f.text.substr(colon + 2)}) << "\n";
    } else if (place != built.places.end()) {
      err << (dir / kProjectFile).string() << ":" << place->second.line << ":"
          << place->second.column << ": " << finding_line({f.kind, terms.text}) << "\n";
    } else {
      err << output.string() << ": " << finding_line({f.kind, terms.text}) << "\n";
    }
  }
  if (has_errors(findings) && !options.force) {
    err << output.string()
        << ": not written; the show would fail check (--force writes it "
           "anyway)\n";
    return kExitMalformed;
  }
  Pc pc;
  load_show(pc, built_file);
  const auto authoring = authoring_warnings(ShowImage(pc.memory()), at_origin);
  for (const auto& w : authoring) {
    const auto place = built.places.find(w.field);
    if (w.script_byte && *w.script_byte < built.script.positions.size()) {
      const SourcePos pos = built.script.positions[*w.script_byte];
      err << (dir / built.script_file).string() << ":" << pos.line << ":" << pos.column << ": ";
    } else if (place != built.places.end()) {
      err << (dir / kProjectFile).string() << ":" << place->second.line << ":"
          << place->second.column << ": ";
    } else {
      err << output.string() << ": ";
    }
    err << "warning: " << w.text << "\n";
  }
  const bool warned = !built.warnings.empty() || !authoring.empty() ||
                      std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
                        return f.kind == Finding::Kind::kWarning;
                      });
  if (options.strict && warned) {
    err << output.string() << ": not written; --strict makes warnings errors\n";
    return kExitMalformed;
  }
  try {
    OutputFile file(output);
    file.stream().write(reinterpret_cast<const char*>(built.executable.data()),
                        std::streamsize(built.executable.size()));
    file.commit();
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "built " << output.string() << " (" << with_commas(built.executable.size())
      << " bytes) from " << dir.string()
      << (template_path.empty() ? ""
                                : " with the header and "
                                  "code of " +
                                      template_path)
      << "\n";
  return kExitOk;
}

}  // namespace sp::showtool
