// showtool font: a font sheet and its glyph table from a TrueType font.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "files/output_file.h"
#include "files/read_file.h"
#include "run/exit_status.h"
#include "tools/showtool/font_sheet.h"
#include "tools/showtool/show_project.h"

#include <toml++/toml.h>

#include <sstream>

#include "tools/showtool/palette_file.h"
#include "tools/showtool/script_text.h"

namespace sp::showtool {

namespace {

namespace fs = std::filesystem;

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// The palette of the indexed PNG at `path`, for the font sheet; else the exit status, the reason
// on `err`.
int read_sheet_palette(const std::string& path, std::vector<std::array<u8, 3>>& palette,
                       std::ostream& err) {
  std::string error;
  const auto png = read_binary_file(path, kMaxPngFileSize, "a PNG", error);
  if (!png) {
    err << path << ": cannot read: " << error << "\n";
    return kExitHostFailed;
  }
  try {
    palette = read_indexed_png(*png, path).palette;
  } catch (const PngError& e) {
    err << e.what() << "\n";
    return kExitMalformed;
  }
  return 0;
}

// The font file at `font_path` rendered into `sheet`; else the exit status, the reason on `err`.
int render_font_file(const std::string& font_path, const FontSheetOptions& options,
                     FontSheet& sheet, std::ostream& err) {
  std::string error;
  const auto font = read_binary_file(font_path, kMaxFontFileSize, "a font", error);
  if (!font) {
    err << font_path << ": cannot read: " << error << "\n";
    return kExitHostFailed;
  }
  try {
    sheet = render_font_sheet(*font, fs::path(font_path).filename().string(), options);
  } catch (const FontError& e) {
    err << "showtool font: " << e.what() << "\n";
    return kExitMalformed;
  }
  return 0;
}

}  // namespace

std::optional<ColourRange> parse_colour_range(const std::string& text) {
  auto number = [](const std::string& s) -> int {
    if (s.empty() || s.size() > 3) return -1;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v <= 255 ? v : -1;
  };
  const auto dash = text.find('-');
  const int first = number(text.substr(0, dash));
  const int last = dash == std::string::npos ? first : number(text.substr(dash + 1));
  if (first < 0 || last < 0) return std::nullopt;
  return ColourRange{u8(first), u8(last)};
}

int font_command(const std::string& font_path, const fs::path& dir, const std::string& palette_png,
                 FontSheetOptions options, std::ostream& out, std::ostream& err) {
  if (!palette_png.empty()) {
    if (const int status = read_sheet_palette(palette_png, options.palette, err); status != 0) {
      return status;
    }
  }
  FontSheet sheet;
  if (const int status = render_font_file(font_path, options, sheet, err); status != 0) {
    return status;
  }
  const std::vector<std::pair<std::string, std::vector<u8>>> files = {
      {kFontSheetFile, write_indexed_png(sheet.sheet)},
      {kGlyphTableFile, std::vector<u8>(sheet.glyph_table.begin(), sheet.glyph_table.end())}};
  for (const auto& [name, bytes] : files) {
    if (same_path(dir / name, font_path) || same_path(dir / name, palette_png)) {
      err << "showtool: " << (dir / name).string() << " is an input of this command\n";
      return kExitHostFailed;
    }
  }
  try {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir.string() + ": " + ec.message());
    write_files(dir, files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "rendered " << sheet.cells.size() << " glyphs of " << font_path << " at "
      << sheet.pixel_size << " pixels into " << (dir / kFontSheetFile).string() << " and "
      << (dir / kGlyphTableFile).string() << "\n";
  return kExitOk;
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A table header line ("[name]"), not a key that starts with a bracket.
bool is_header(const std::string& line, std::string* name = nullptr) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '[') return false;
  const std::size_t end = line.find(']', i);
  if (end == std::string::npos) return false;
  if (name != nullptr) name->assign(line, i + 1, end - i - 1);
  return true;
}

bool is_key_line(const std::string& line, const std::string& key) {
  const std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
  const std::size_t after = line.find_first_not_of(" \t", i + key.size());
  return after != std::string::npos && line[after] == '=';
}

// show.toml with `font = "NAME"` in its [files] table (made if missing).
std::string splice_font_file_key(const std::string& toml, const std::string& name) {
  const std::string key = "font = \"" + name + "\"";
  std::string text;
  bool done = false;
  for (const auto& line : lines_of(toml)) {
    text += line + "\n";
    std::string section;
    if (!done && is_header(line, &section) && section == "files") {
      text += key + "\n";
      done = true;
    }
  }
  if (!done) text += "\n[files]\n" + key + "\n";
  return text;
}

}  // namespace

std::string splice_glyph_table(const std::string& toml, const FontSheet& sheet, int cell_width,
                               int cell_height) {
  std::vector<std::string> entries;
  for (const auto& line : lines_of(sheet.glyph_table)) {
    if (!line.empty() && line[0] != '#' && !is_header(line)) entries.push_back(line);
  }
  const std::vector<std::string> lines = lines_of(toml);
  std::vector<std::string> out;
  std::string section;
  bool glyphs_written = false, width_written = false, height_written = false;
  bool scroller_seen = false;
  auto finish_section = [&] {
    if (section == "scroller") {
      if (!width_written) out.push_back("glyph_width = " + std::to_string(cell_width));
      if (!height_written) out.push_back("glyph_height = " + std::to_string(cell_height));
      width_written = height_written = true;
    }
    if (section == "glyphs" && !glyphs_written) {
      out.insert(out.end(), entries.begin(), entries.end());
      glyphs_written = true;
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string name;
    if (is_header(line, &name)) {
      // Blank lines before the next header stay with it.
      std::size_t blanks = 0;
      while (!out.empty() && out.back().find_first_not_of(" \t") == std::string::npos) {
        out.pop_back();
        ++blanks;
      }
      finish_section();
      out.insert(out.end(), blanks, "");
      section = name;
      scroller_seen |= name == "scroller";
      out.push_back(line);
      continue;
    }
    const bool comment_or_blank = line.find_first_not_of(" \t") == std::string::npos ||
                                  line[line.find_first_not_of(" \t")] == '#';
    if (section == "glyphs") {
      if (!comment_or_blank) continue;  // the old entries go
      out.push_back(line);
      continue;
    }
    if (section == "scroller" && is_key_line(line, "glyph_width")) {
      out.push_back("glyph_width = " + std::to_string(cell_width));
      width_written = true;
      continue;
    }
    if (section == "scroller" && is_key_line(line, "glyph_height")) {
      out.push_back("glyph_height = " + std::to_string(cell_height));
      height_written = true;
      continue;
    }
    out.push_back(line);
  }
  finish_section();
  if (!scroller_seen) {
    out.push_back("");
    out.push_back("[scroller]");
    section = "scroller";
    finish_section();
  }
  if (!glyphs_written) {
    out.push_back("");
    out.push_back("[glyphs]");
    out.insert(out.end(), entries.begin(), entries.end());
  }
  std::string text;
  for (const auto& line : out) text += line + "\n";
  return text;
}

int font_into_command(const std::string& font_path, const fs::path& dir,
                      const std::string& palette_png, FontSheetOptions options, bool force,
                      std::ostream& out, std::ostream& err) {
  std::string error;
  const fs::path toml_path = dir / kProjectFile;
  const auto toml_bytes = read_binary_file(toml_path, kMaxTextFileSize, "a project file", error);
  if (!toml_bytes) {
    err << toml_path.string() << ": cannot read: " << error
        << " (--into takes a project folder, with show.toml)\n";
    return kExitHostFailed;
  }
  const std::string toml_text(toml_bytes->begin(), toml_bytes->end());
  toml::table root;
  try {
    root = toml::parse(toml_text, std::string_view(kProjectFile));
  } catch (const toml::parse_error& e) {
    err << toml_path.string() << ":" << e.source().begin.line << ":" << e.source().begin.column
        << ": " << e.description() << "\n";
    return kExitMalformed;
  }
  std::string font_name = kFontSheetFile;
  if (const auto* name = root["files"]["font"].as_string()) font_name = name->get();
  const bool has_glyphs =
      root["glyphs"].as_table() != nullptr && !root["glyphs"].as_table()->empty();
  std::error_code ec;
  const bool has_font = fs::exists(dir / font_name, ec);
  if ((has_glyphs || has_font) && !force) {
    err << "showtool font: " << dir.string() << " has "
        << (has_font ? (dir / font_name).string() : std::string())
        << (has_font && has_glyphs ? " and " : "")
        << (has_glyphs ? "glyph entries in " + toml_path.string() : std::string())
        << "; --into replaces them only with --force\n";
    return kExitHostFailed;
  }
  if (palette_png.empty()) {
    if (const auto gpl =
            read_binary_file(dir / kPaletteFile, kMaxTextFileSize, "a palette", error)) {
      try {
        const auto values = read_gpl(std::string(gpl->begin(), gpl->end()), kPaletteFile);
        options.palette.clear();
        for (std::size_t i = 0; i < 256; ++i) {
          options.palette.push_back({dac_to_png(values[i * 3] & 0x3F),
                                     dac_to_png(values[i * 3 + 1] & 0x3F),
                                     dac_to_png(values[i * 3 + 2] & 0x3F)});
        }
      } catch (const TextError& e) {
        err << (dir / "").string() << e.what() << "\n";
        return kExitMalformed;
      }
    }
  } else {
    if (const int status = read_sheet_palette(palette_png, options.palette, err); status != 0) {
      return status;
    }
  }
  FontSheet sheet;
  if (const int status = render_font_file(font_path, options, sheet, err); status != 0) {
    return status;
  }
  std::string toml = splice_glyph_table(toml_text, sheet, options.cell_width, options.cell_height);
  if (!root["files"]["font"]) {
    toml = splice_font_file_key(toml, font_name);
  }
  const std::vector<std::pair<std::string, std::vector<u8>>> files = {
      {font_name, write_indexed_png(sheet.sheet)},
      {kProjectFile, std::vector<u8>(toml.begin(), toml.end())}};
  if (same_path(dir / font_name, font_path) || same_path(dir / font_name, palette_png)) {
    err << "showtool: " << (dir / font_name).string() << " is an input of this command\n";
    return kExitHostFailed;
  }
  try {
    write_files(dir, files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "rendered " << sheet.cells.size() << " glyphs of " << font_path << " at "
      << sheet.pixel_size << " pixels into " << (dir / font_name).string() << ", and their table "
      << "and cell size into " << toml_path.string() << "\n";
  return kExitOk;
}

}  // namespace sp::showtool
