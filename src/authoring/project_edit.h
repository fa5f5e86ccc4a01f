// Edits of a project's show.toml that keep every other line as it is: the glyph table and the
// cell size of a font sheet, a file's key. Where the tables and keys are comes from the
// parsed show.toml (the lines of a list that start with "[" are no table headers).
#pragma once

#include <toml++/toml.h>
#include <string>

#include "authoring/font_sheet.h"

namespace sp::authoring {

// show.toml (`toml`, parsed as `root`) with the glyph table of `sheet` in place of its [glyphs]
// entries and the sheet's cell size as [scroller] glyph_width and glyph_height; every other line
// stays as it is.
std::string splice_glyph_table(const std::string& toml, const toml::table& root,
                               const FontSheet& sheet, int cell_width, int cell_height);

// show.toml (`toml`, parsed as `root`) with `font = "NAME"` in its [files] table (made if
// missing).
std::string splice_font_file_key(const std::string& toml, const toml::table& root,
                                 const std::string& name);

// show.toml (`toml`, parsed as `root`) with `FILE_KEY = "NAME"` in its [files] table (made if
// missing), for a key that it does not have yet.
std::string splice_file_key(const std::string& toml, const toml::table& root,
                            const std::string& file_key, const std::string& name);

}  // namespace sp::authoring
