/*
 * Renders a font file into an indexed sheet and a glyph table, and writes them either as two files
 * in a folder or into an existing project, where the table goes into show.toml. Both commands
 * settle the palette first, render in memory, refuse to overwrite their own inputs and write last,
 * so an error before that step leaves the existing files as they were. The helpers report on `err`
 * and return 0 or the exit status, which the commands pass on.
 */
#include "tools/showtool/font_command.h"

#include <toml++/toml.h>

#include "authoring/palette_file.h"
#include "authoring/project_edit.h"
#include "authoring/project_toml.h"
#include "authoring/script_text.h"
#include "authoring/show_project.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "run/exit_status.h"
#include "tools/showtool/freetype_font.h"
#include "tools/showtool/png_io.h"
#include "tools/showtool/project_folder.h"

namespace sp::showtool {

using namespace authoring;

namespace {

namespace fs = std::filesystem;

// Compares the files rather than the spelling, so a link or a relative path to the same file is
// found. A path that does not exist, such as the empty one when no palette is given, matches
// nothing.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// A GIMP palette's entries as the sheet's palette.
std::vector<std::array<u8, 3>> sheet_palette_of(const std::vector<u8>& dac) {
  std::vector<std::array<u8, 3>> palette;
  for (std::size_t i = 0; i < dac.size() / 3; ++i) {
    // The entries are 6-bit DAC values, three to a colour; the mask keeps them in 0 to 63 before
    // they are widened for the PNG.
    palette.push_back({dac_to_png(dac[i * 3] & 0x3F), dac_to_png(dac[i * 3 + 1] & 0x3F),
                       dac_to_png(dac[i * 3 + 2] & 0x3F)});
  }
  return palette;
}

// The palette of the indexed PNG or GIMP palette at `path`, for the font sheet; else the exit
// status, the reason on `err`.
int read_sheet_palette(const std::string& path, std::vector<std::array<u8, 3>>& palette,
                       std::ostream& err) {
  std::string error;
  const auto bytes = read_binary_file(path, kMaxPngFileSize, "a PNG or palette", error);
  if (!bytes) {
    err << path << ": cannot read: " << error << "\n";
    return kExitHostFailed;
  }
  constexpr std::string_view kGimp = "GIMP Palette";
  try {
    // The content decides, not the file's extension. A file shorter than the 12 characters of the
    // signature compares unequal and is tried as a PNG.
    if (std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
            .substr(0, kGimp.size()) == kGimp) {
      palette = sheet_palette_of(read_gpl(std::string(bytes->begin(), bytes->end()), path));
    } else {
      palette = read_indexed_png(*bytes, path).palette;
    }
  } catch (const PngError& e) {
    // Either reader's error means a malformed input; `palette` is assigned only after a successful
    // read, so it is unchanged here.
    err << e.what() << "\n";
    return kExitMalformed;
  } catch (const TextError& e) {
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
    const std::string name = fs::path(font_path).filename().string();
    // The rasterizer only refers to the bytes, so `font` must live until the sheet is rendered. It
    // opens them on first use, which is why a file that is no font is reported from
    // render_font_sheet, inside this try.
    FreeTypeFont rasterizer(*font, name);
    sheet = render_font_sheet(rasterizer, name, options);
  } catch (const FontError& e) {
    err << "showtool font: " << e.what() << "\n";
    return kExitMalformed;
  }
  return 0;
}

}  // namespace

int font_command(const std::string& font_path, const fs::path& dir, const std::string& palette_png,
                 FontSheetOptions options, bool force, std::ostream& out, std::ostream& err) {
  // `options` is a copy, so filling in its palette does not reach the caller.
  if (!palette_png.empty()) {
    if (const int status = read_sheet_palette(palette_png, options.palette, err); status != 0) {
      return status;
    }
  }
  FontSheet sheet;
  if (const int status = render_font_file(font_path, options, sheet, err); status != 0) {
    return status;
  }
  // Both files are complete in memory before the folder is touched.
  const std::vector<std::pair<std::string, std::vector<u8>>> files = {
      {kFontSheetFile, write_indexed_png(sheet.sheet)},
      {kGlyphTableFile, std::vector<u8>(sheet.glyph_table.begin(), sheet.glyph_table.end())}};
  std::vector<std::string> there;
  for (const auto& [name, bytes] : files) {
    // Tested before `force` is looked at, so not even --force lets the sheet or the table replace
    // the font or the palette it was made from.
    if (same_path(dir / name, font_path) || same_path(dir / name, palette_png)) {
      err << "showtool: " << (dir / name).string() << " is an input of this command\n";
      return kExitUsage;
    }
    std::error_code ec;
    // Looks at the name itself without following a link, so a dangling link counts as there. So
    // does a name that cannot be examined, because its type is then `none`, not `not_found`.
    if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found) {
      there.push_back((dir / name).string());
    }
  }
  if (!there.empty() && !force) {
    err << "showtool font: " << there[0] << (there.size() > 1 ? " and " + there[1] : "")
        << (there.size() > 1 ? " are" : " is")
        << " there already; -o replaces them only with --force (--into DIR puts the sheet into "
           "a project and its glyphs into its show.toml)\n";
    return kExitHostFailed;
  }
  try {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Thrown to share the catch below with the failures of write_files.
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

int font_into_command(const std::string& font_path, const fs::path& dir,
                      const std::string& palette_png, FontSheetOptions options, bool force,
                      std::ostream& out, std::ostream& err) {
  std::string error;
  const fs::path toml_path = dir / kProjectFile;
  const auto toml_read = read_project_toml_into(dir, err);
  if (!toml_read) return kExitHostFailed;
  // Refers into `toml_read`, which must stay alive until the text has been spliced.
  const std::string& toml_text = *toml_read;
  toml::table root;
  try {
    root = parse_project_toml(toml_text);
  } catch (const ProjectError& e) {
    // The error's text is joined to `dir` as if it were a path, which puts the project's folder in
    // front of the message.
    err << (dir / e.what()).string() << "\n";
    return kExitMalformed;
  }
  const std::string font_name = font_sheet_file(root);
  // An empty glyphs table does not count as glyph entries, so a project that only has the heading
  // needs no --force.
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
  // Without --palette the project's own palette file is used. One that cannot be read is passed
  // over in silence, and the sheet keeps the palette already in `options`; one that is malformed
  // stops the command.
  if (palette_png.empty()) {
    if (const auto gpl =
            read_binary_file(dir / kPaletteFile, kMaxTextFileSize, "a palette", error)) {
      try {
        options.palette =
            sheet_palette_of(read_gpl(std::string(gpl->begin(), gpl->end()), kPaletteFile));
      } catch (const TextError& e) {
        // Joining an empty name ends the folder in a separator, so the message, made with the bare
        // file name, reads as a path inside `dir`.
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
  // The new text is made from the old text and from the table parsed out of it, so the two must
  // come from the same read.
  const std::string toml =
      splice_font_sheet(toml_text, root, sheet, options.cell_width, options.cell_height);
  // The sheet and show.toml go to write_files in one call, since the cell offsets in the table are
  // only right for this sheet.
  const std::vector<std::pair<std::string, std::vector<u8>>> files = {
      {font_name, write_indexed_png(sheet.sheet)},
      {kProjectFile, std::vector<u8>(toml.begin(), toml.end())}};
  // Holds with --force too: the project's font file may itself be the PNG named by --palette.
  if (same_path(dir / font_name, font_path) || same_path(dir / font_name, palette_png)) {
    err << "showtool: " << (dir / font_name).string() << " is an input of this command\n";
    return kExitUsage;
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
