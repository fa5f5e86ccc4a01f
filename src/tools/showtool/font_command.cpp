// showtool font: a font sheet and its glyph table from a TrueType font.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/exit_status.h"
#include "host/output_file.h"
#include "host/read_file.h"
#include "tools/showtool/font_sheet.h"
#include "tools/showtool/show_project.h"

namespace sp::showtool {

namespace {

namespace fs = std::filesystem;

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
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
  if (first < 0 || last < 0 || last < first) return std::nullopt;
  return ColourRange{u8(first), u8(last)};
}

int font_command(const std::string& font_path, const fs::path& dir, const std::string& palette_png,
                 FontSheetOptions options, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto font = read_binary_file(font_path, kMaxFontFileSize, "a font", error);
  if (!font) {
    err << font_path << ": cannot read: " << error << "\n";
    return kExitHostFailed;
  }
  if (!palette_png.empty()) {
    const auto png = read_binary_file(palette_png, kMaxPngFileSize, "a PNG", error);
    if (!png) {
      err << palette_png << ": cannot read: " << error << "\n";
      return kExitHostFailed;
    }
    try {
      options.palette = read_indexed_png(*png, palette_png).palette;
    } catch (const PngError& e) {
      err << e.what() << "\n";
      return kExitMalformed;
    }
  }
  FontSheet sheet;
  try {
    sheet = render_font_sheet(*font, fs::path(font_path).filename().string(), options);
  } catch (const FontError& e) {
    err << "showtool font: " << e.what() << "\n";
    return kExitMalformed;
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

}  // namespace sp::showtool
