// showtool font: a font sheet and its glyph table from a TrueType or OpenType font file.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "authoring/font_sheet.h"

namespace sp::showtool {

using authoring::FontSheetOptions;

// Renders the sheet and writes font.png and glyphs.toml into `dir` (made if missing), both or
// neither; without `force` it refuses a folder that has either already. `palette_png` ("" for
// none) gives the sheet the palette of that indexed PNG or GIMP palette. Returns the exit status;
// messages go to `err`.
int font_command(const std::string& font_path, const std::filesystem::path& dir,
                 const std::string& palette_png, FontSheetOptions options, bool force,
                 std::ostream& out, std::ostream& err);

// showtool font --into DIR: renders the sheet into the project in DIR: the font file that its
// show.toml names (font.png if none) and the glyph table and cell size into show.toml, both or
// neither. Without `force` it refuses a project that has a font file or glyph entries already.
// `palette_png` as for font_command; without it the sheet gets the palette of DIR/palette.gpl, if
// there is one.
int font_into_command(const std::string& font_path, const std::filesystem::path& dir,
                      const std::string& palette_png, FontSheetOptions options, bool force,
                      std::ostream& out, std::ostream& err);

}  // namespace sp::showtool
