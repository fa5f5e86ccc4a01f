// Edits of show.toml that keep every other line: a rendered font sheet put in, and one setting
// set, replaced or taken out, each as the text it makes.
#include <gtest/gtest.h>

#include <string>

#include "authoring/project_edit.h"
#include "authoring/project_toml.h"
#include "authoring/show_project.h"

namespace sp::authoring {
namespace {

// The one splice of a rendered sheet into show.toml that showtool font --into and the studio
// share: the glyph table and cell size replaced, [files] font named only where none is.
TEST(ProjectEdit, SpliceFontSheetNamesTheSheetOnlyWhereShowTomlNamesNone) {
  FontSheet sheet;
  sheet.glyph_table = "[glyphs]\n\"A\" = [0, 0]\n";
  struct Case {
    const char* name;
    std::string toml;
    std::string sheet_file;
    std::string spliced;
  };
  const Case cases[] = {
      {"no tables", "", "font.png",
       "\n[scroller]\nglyph_width = 20\nglyph_height = 24\n\n[glyphs]\n\"A\" = [0, 0]\n\n"
       "[files]\nfont = \"font.png\"\n"},
      {"a font named",
       "[files]\nfont = \"letters.png\"\n[scroller]\nglyph_width = 8\n[glyphs]\n\"Q\" = [40, 0]\n",
       "letters.png",
       "[files]\nfont = \"letters.png\"\n[scroller]\nglyph_width = 20\nglyph_height = 24\n"
       "[glyphs]\n\"A\" = [0, 0]\n"},
      {"files without a font", "[files]\nscript = \"s.txt\"\n", "font.png",
       "[files]\nfont = \"font.png\"\nscript = \"s.txt\"\n\n[scroller]\nglyph_width = 20\n"
       "glyph_height = 24\n\n[glyphs]\n\"A\" = [0, 0]\n"},
  };
  for (const Case& c : cases) {
    const toml::table root = parse_project_toml(c.toml);
    EXPECT_EQ(font_sheet_file(root), c.sheet_file) << c.name;
    EXPECT_EQ(splice_font_sheet(c.toml, root, sheet, 20, 24), c.spliced) << c.name;
  }
}

TEST(ProjectEdit, SpliceSettingReplacesAddsOrTakesOutOneKey) {
  struct Case {
    const char* name;
    std::string toml;
    std::string table, key, value;
    std::string spliced;
  };
  const std::string effects =
      "[show]\nexit_text = \"Bye\"\n\n[effects]\nopening = 2\n"
      "tile_order_in = [\n  0, 1,\n  2,\n]\n\n[scroller]\nglyph_width = 8\n";
  const Case cases[] = {
      {"replaced", effects, "effects", "opening", "3",
       "[show]\nexit_text = \"Bye\"\n\n[effects]\nopening = 3\ntile_order_in = [\n  0, 1,\n  "
       "2,\n]\n"
       "\n[scroller]\nglyph_width = 8\n"},
      {"a list of many lines replaced", effects, "effects", "tile_order_in", "\"spiral\"",
       "[show]\nexit_text = \"Bye\"\n\n[effects]\nopening = 2\ntile_order_in = \"spiral\"\n\n"
       "[scroller]\nglyph_width = 8\n"},
      {"added at the table's end", effects, "effects", "closing", "3",
       "[show]\nexit_text = \"Bye\"\n\n[effects]\nopening = 2\ntile_order_in = [\n  0, 1,\n  "
       "2,\n]\n"
       "closing = 3\n\n[scroller]\nglyph_width = 8\n"},
      {"taken out", effects, "effects", "tile_order_in", "",
       "[show]\nexit_text = \"Bye\"\n\n[effects]\nopening = 2\n\n[scroller]\nglyph_width = 8\n"},
      {"taken out where it is not", effects, "effects", "closing", "", effects},
      {"a new table", "[scroller]\nglyph_width = 8\n", "show", "exit_text", "\"It cost 5.\"",
       "[scroller]\nglyph_width = 8\n\n[show]\nexit_text = \"It cost 5.\"\n"},
  };
  for (const Case& c : cases) {
    const std::string spliced =
        splice_setting(c.toml, parse_project_toml(c.toml), c.table, c.key, c.value);
    EXPECT_EQ(spliced, c.spliced) << c.name;
    EXPECT_NO_THROW(parse_project_toml(spliced)) << c.name;
  }
}

TEST(ProjectEdit, SpliceSettingRefusesATableWithoutLinesOfItsOwn) {
  for (const std::string toml : {"effects = { opening = 2 }\n", "effects.opening = 2\n"}) {
    try {
      splice_setting(toml, parse_project_toml(toml), "effects", "closing", "3");
      ADD_FAILURE() << toml;
    } catch (const ProjectError& e) {
      EXPECT_EQ(std::string(e.what()),
                "show.toml:1: [effects] is written inline or as dotted keys; write it as a table "
                "of its own to set effects.closing here")
          << toml;
    }
  }
}

}  // namespace
}  // namespace sp::authoring
