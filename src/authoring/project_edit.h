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

// show.toml (`toml`, parsed as `root`) with `key = value` in its table `table` (a top-level
// table: "show", "effects"): in place of the key's lines where it has them, else at the end of
// the table, else in a new table at the end; an empty `value` takes the key out. `value` is TOML
// text ("3", "\"spiral\"", "{ order = \"random\", seed = 7 }"). Every other line stays as it
// is. A table written inline or as dotted keys, which has no lines of its own to add to, is a
// ProjectError.
std::string splice_setting(const std::string& toml, const toml::table& root,
                           const std::string& table, const std::string& key,
                           const std::string& value);

// The font sheet's file that show.toml (parsed as `root`) names in [files] font; font.png if none.
std::string font_sheet_file(const toml::table& root);

// show.toml (`toml`, parsed as `root`) with `sheet` put into the project: its glyph table and
// cell size spliced in, and [files] font named where show.toml names none (the sheet's file is
// then font_sheet_file(root)).
std::string splice_font_sheet(const std::string& toml, const toml::table& root,
                              const FontSheet& sheet, int cell_width, int cell_height);

}  // namespace sp::authoring
