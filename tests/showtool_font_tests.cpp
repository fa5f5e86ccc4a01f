// showtool font: glyph cells and their table, the colours of the rendered glyphs (gradient,
// outline, background) as decoded pixels, folded case, the errors, and the command's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "authoring/font_sheet.h"
#include "authoring/show_project.h"
#include "show/builder.h"
#include "show/show_file.h"
#include "support/scratch_dir.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/font_command.h"
#include "tools/showtool/freetype_font.h"
#include "tools/showtool/png_io.h"

namespace sp::showtool {

using namespace authoring;

namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes. A file that can't be opened gives an empty vector and no error,
// so a missing output shows up later, as a failed parse or comparison in the test that wanted it.
std::vector<u8> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads the font on the first call and keeps it in a static, so later calls return the same vector
// and the reference stays good between tests.
const std::vector<u8>& font_bytes() {
  static const std::vector<u8> bytes = read(SHOW_FONT);
  return bytes;
}

// The base settings the tests vary. Cells of 20 × 24 give 16 to a row of the 320-pixel sheet and 8
// rows in its 200 lines. Gradient (200 to 215), outline (216) and background (3) don't overlap, so
// a pixel's colour number alone tells which part of a glyph it belongs to; the tests below rely on
// that.
FontSheetOptions options(const std::string& chars) {
  FontSheetOptions o;
  o.cell_width = 20;
  o.cell_height = 24;
  o.chars = chars;
  o.gradient_first = 200;
  o.gradient_last = 215;
  o.outline = 216;
  o.background = 3;
  return o;
}

// The sheet of a font file's bytes, through FreeType.
FontSheet render_sheet(const std::vector<u8>& font, const std::string& name,
                       const FontSheetOptions& o) {
  // The name only labels the font, for instance at the start of an error message; the glyphs come
  // from the bytes. That is why tests can pass "f.ttf" or "f" for the same font and still compare
  // pixels.
  FreeTypeFont rasterizer(font, name);
  return render_font_sheet(rasterizer, name, o);
}

// Looks up a colour number in the row-by-row pixels. Nothing is checked here: x must be 0 to 319
// and y 0 to 199, or the index lands in another row or past the end.
u8 pixel(const FontSheet& s, int x, int y) {
  return s.sheet.pixels[std::size_t(y * 320 + x)];
}

TEST(FontSheet, CellsFillTheSheetRowByRowAndTheTableNamesThem) {
  FontSheetOptions o = options(default_font_chars());
  const FontSheet s = render_sheet(font_bytes(), "DejaVuSans-Bold.ttf", o);
  // The default set is printable ASCII, 20h to 7Eh, which is 95 characters.
  ASSERT_EQ(s.cells.size(), 95u);
  EXPECT_EQ(s.sheet.width, 320);
  EXPECT_EQ(s.sheet.height, 200);
  EXPECT_EQ(s.sheet.palette.size(), 256u);
  // 16 cells of 20 columns a row: code 20h + 16 starts the second row.
  EXPECT_EQ(s.cells[16].code, 0x30);
  EXPECT_EQ(s.cells[16].x, 0);
  EXPECT_EQ(s.cells[16].y, 24);
  EXPECT_NE(s.glyph_table.find("[glyphs]\n\" \" = [0, 0]\n\"!\" = [20, 0]\n"), std::string::npos);
  // The quote is code 22h, so it is cell 2 and starts at x = 2 × 20 = 40.
  EXPECT_NE(s.glyph_table.find("\"\\\"\" = [40, 0]\n"), std::string::npos) << "a quote is escaped";
  // The brace is code 7Bh, cell 91 counted from the space: 91 = 5 × 16 + 11, so x = 11 × 20 = 220
  // and y = 5 × 24 = 120.
  EXPECT_NE(s.glyph_table.find("\"{{\" = [220, 120]\n"), std::string::npos) << "a brace is doubled";
  EXPECT_NE(s.glyph_table.find("glyph_width = 20 and glyph_height = 24"), std::string::npos);
  // The space is background only; so is every pixel past the last cell.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(pixel(s, x, y), 3);
  // The last of the 95 cells is number 94 = 5 × 16 + 14, at x = 280 and y = 120. It ends at column
  // 299, so from row 120 down nothing may be drawn from column 300 on.
  for (int y = 120; y < 200; ++y)
    for (int x = 300; x < 320; ++x) ASSERT_EQ(pixel(s, x, y), 3);
}

// Scans the two cells of "IH" pixel by pixel and sorts each by its colour number: gradient colours
// are ink, 216 is outline, 3 is background. The first and last ink rows found on the way are then
// used to check both ends of the gradient.
TEST(FontSheet, GlyphsRunDownTheGradientInsideAnOutline) {
  const FontSheet s = render_sheet(font_bytes(), "f.ttf", options("IH"));
  std::set<u8> colours;
  // Both start outside the cell's rows 0 to 23, so the first ink pixel sets them.
  int top = 99, bottom = -1;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) {
      const u8 c = pixel(s, x, y);
      colours.insert(c);
      if (c >= 200 && c <= 215) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // The ink stays one pixel away from the cell's edges, room for the outline.
        EXPECT_TRUE(x % 20 != 0 && x % 20 != 19 && y != 0 && y != 23) << x << "," << y;
      }
      if (c == 216) {  // every outline pixel touches ink
        bool touches = false;
        // Looks at the 3 × 3 block around the pixel, so a diagonal neighbour counts as touching.
        // The bounds test below keeps the lookup on the sheet for pixels at its edge.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < 320 && ny < 200) {
              const u8 n = pixel(s, nx, ny);
              touches = touches || (n >= 200 && n <= 215);
            }
          }
        EXPECT_TRUE(touches) << x << "," << y;
      }
    }
  }
  // The capitals fill the rows of the set (no descender in it) from colour 200 to 215.
  EXPECT_EQ(pixel(s, 10, top), 200);
  EXPECT_EQ(pixel(s, 10, bottom), 215);
  EXPECT_GT(bottom - top, 16) << "the letters are as tall as the cell allows";
  for (u8 c : colours) EXPECT_TRUE(c == 3 || c == 216 || (c >= 200 && c <= 215)) << int(c);
  // The touching check above would also pass with no outline at all; this makes sure that some was
  // drawn.
  EXPECT_TRUE(colours.contains(216));
  // The same options give the same bytes.
  EXPECT_EQ(render_sheet(font_bytes(), "f.ttf", options("IH")).sheet.pixels, s.sheet.pixels);
}

TEST(FontSheet, AReversedGradientIsTheSameUpsideDown) {
  FontSheetOptions up = options("IH");
  FontSheetOptions down = up;
  std::swap(down.gradient_first, down.gradient_last);  // 215-200
  const FontSheet a = render_sheet(font_bytes(), "f.ttf", up);
  const FontSheet b = render_sheet(font_bytes(), "f.ttf", down);
  for (std::size_t i = 0; i < a.sheet.pixels.size(); ++i) {
    const u8 c = a.sheet.pixels[i];
    // Swapping the ends mirrors each gradient colour around the middle of the range: 200 + 215 =
    // 415, so 200 becomes 215 and 203 becomes 212. Outline and background keep their colours, and
    // the shape must not move.
    const u8 want = c >= 200 && c <= 215 ? u8(415 - c) : c;
    ASSERT_EQ(b.sheet.pixels[i], want) << i;
  }
}

// With case folded, the capitals M and W are listed in the table under "m" and "w". The cells here
// are only 10 columns wide, half the usual width, so the second one starts at x = 10.
TEST(FontSheet, WideLettersAreSetNarrowerAndCaseFolds) {
  FontSheetOptions o = options("MWi");
  o.cell_width = 10;
  o.fold_case = true;
  const FontSheet s = render_sheet(font_bytes(), "f.ttf", o);
  int m_ink = 0;
  // Each comparison adds 0 or 1, so this counts the gradient pixels in the first cell.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 10; ++x) m_ink += pixel(s, x, y) >= 200 && pixel(s, x, y) <= 215;
  EXPECT_GT(m_ink, 30) << "M is drawn, narrower";
  EXPECT_NE(s.glyph_table.find("\"m\" = [0, 0]\n\"w\" = [10, 0]\n"), std::string::npos)
      << s.glyph_table;
  EXPECT_EQ(s.glyph_table.find("\"i\" = [0, 0]"), std::string::npos) << "i has a cell of its own";
}

TEST(FontSheet, RefusesWhatCannotBeRendered) {
  struct Case {
    std::string name;
    std::function<void(FontSheetOptions&)> change;
    std::vector<u8> font;
    std::string message;
  };
  // Each message is only the part that must appear in the error. In the first case 320 / 40 = 8
  // columns and 200 / 50 = 4 rows make the 32 cells. Bytes are counted from 1: in "A\xC3" the
  // unfinished sequence starts at byte 2.
  const std::vector<Case> cases = {
      {"too many",
       [](FontSheetOptions& o) { o.cell_width = 40, o.cell_height = 50; },
       {},
       "95 characters do not fit: the sheet holds 32 cells of 40 × 50"},
      {"control code",
       [](FontSheetOptions& o) { o.chars = "A\u03C4"; },
       {},
       "'\u03C4' is byte 231, a control code of the script"},
      {"no cp437 byte",
       [](FontSheetOptions& o) { o.chars = "\u20AC"; },
       {},
       "'\u20AC' has no code page 437 byte"},
      {"twice", [](FontSheetOptions& o) { o.chars = "ABA"; }, {}, "'A' is given twice"},
      {"not utf-8", [](FontSheetOptions& o) { o.chars = "A\xC3"; }, {}, "not UTF-8 at byte 2"},
      {"size", [](FontSheetOptions& o) { o.pixel_size = 60; }, {}, "--size: 60: the characters"},
      {"no room", [](FontSheetOptions& o) { o.cell_height = 2; }, {}, "leaves no room"},
      {"not a font",
       [](FontSheetOptions&) {},
       {'n', 'o', 'p', 'e'},
       "f.ttf: not a font FreeType can read"},
  };
  for (const auto& c : cases) {
    // Options are made afresh for each case, so one case's change doesn't carry over into the
    // next. A case without font bytes uses the real font, which leaves its options as the reason
    // for the refusal.
    FontSheetOptions o = options("");
    c.change(o);
    const std::vector<u8>& font = c.font.empty() ? font_bytes() : c.font;
    try {
      render_sheet(font, "f.ttf", o);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// A single number gives both ends of the range, and a range may run backwards, which is how a
// gradient is turned upside down. Numbers past 255 and half-written ranges give no value.
TEST(FontSheet, ColourRanges) {
  const std::vector<std::pair<std::string, std::optional<std::pair<int, int>>>> cases = {
      {"7", std::pair{7, 7}},
      {"200-215", std::pair{200, 215}},
      {"0-255", std::pair{0, 255}},
      {"9-8", std::pair{9, 8}},
      {"215-200", std::pair{215, 200}},
      {"256", std::nullopt},
      {"1-", std::nullopt},
      {"-3", std::nullopt},
      {"a", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, want] : cases) {
    const auto got = parse_colour_range(text);
    // Stops the test when only one side has a value, so that below a parsed result means there is
    // a wanted one to dereference too.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_EQ(std::pair(int(got->first), int(got->last)), *want) << text;
    }
  }
}

TEST(FontCommand, WritesTheSheetAndTableOrNothing) {
  // The process id keeps test runs at the same time out of each other's folders, and the removal
  // clears what an earlier run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("showtool-font-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::ostringstream out, err;
  EXPECT_EQ(font_command(SHOW_FONT, dir / "new", "", options("AB"), false, out, err), 0)
      << err.str();
  const auto png = read(dir / "new" / "font.png");
  const IndexedImage sheet = read_indexed_png(png, "font.png");
  EXPECT_EQ(sheet.width, 320);
  EXPECT_EQ(sheet.pixels, render_sheet(font_bytes(), "f", options("AB")).sheet.pixels);
  const auto table = read(dir / "new" / "glyphs.toml");
  EXPECT_NE(std::string(table.begin(), table.end()).find("\"A\" = [0, 0]\n\"B\" = [20, 0]\n"),
            std::string::npos);

  FontSheetOptions bad = options("AA");
  // Refused characters end with status 3, while a font file that can't be read ends with 1 below.
  // Both streams collect the text of every call in this test, so messages are searched for and not
  // compared whole.
  EXPECT_EQ(font_command(SHOW_FONT, dir / "bad", "", bad, false, out, err), 3);
  EXPECT_NE(err.str().find("'A' is given twice"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(dir / "bad" / "font.png"));
  EXPECT_EQ(
      font_command((dir / "missing.ttf").string(), dir / "x", "", options("A"), false, out, err),
      1);
  EXPECT_NE(err.str().find("missing.ttf: cannot read"), std::string::npos) << err.str();
  fs::remove_all(dir);
}

TEST(FontCommand, IntoAProjectReplacesItsFontAndGlyphTableOnlyWhenForced) {
  const fs::path dir =
      fs::temp_directory_path() / ("showtool-font-into-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    // The show starts with a glyph entry for Q, which the new set "AB" lacks, so its disappearance
    // later shows that the table was replaced and not merged.
    const auto exe = ShowBuilder().glyph_offset('Q', 40).executable();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the extract command reads it.
    std::ofstream(dir / "show.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
  }
  std::ostringstream out, err;
  ASSERT_EQ(extract_command((dir / "show.exe").string(), dir / "p", false, out, err), 0);
  const auto before = read(dir / "p" / "show.toml");
  EXPECT_EQ(font_into_command(SHOW_FONT, dir / "p", "", options("AB"), false, out, err), 1);
  EXPECT_NE(err.str().find("--into replaces them only with --force"), std::string::npos)
      << err.str();
  // The refusal must come before anything is written: show.toml is still the same byte for byte.
  EXPECT_EQ(read(dir / "p" / "show.toml"), before);

  ASSERT_EQ(font_into_command(SHOW_FONT, dir / "p", "", options("AB"), true, out, err), 0)
      << err.str();
  const auto toml = read(dir / "p" / "show.toml");
  const std::string text(toml.begin(), toml.end());
  EXPECT_NE(text.find("\nglyph_width = 20\n"), std::string::npos);
  EXPECT_NE(text.find("\nglyph_height = 24\n"), std::string::npos);
  EXPECT_NE(text.find("\n\"A\" = [0, 0]\n\"B\" = [20, 0]\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"Q\""), std::string::npos) << "the old entries are gone";
  ASSERT_EQ(build_command(dir / "p", dir / "out.exe", {}, out, err), 0) << err.str();
  const ShowFile built = parse_show_file(read(dir / "out.exe"));
  const std::size_t glyphs = image::kDataArea + field::kGlyphOffsets;
  // The table holds two bytes per character code, hence 2 × 'B'. B is the second cell, at x = 20
  // and y = 0, and its entry's first byte is 20. A would prove little, as its offset is 0, the
  // same as the cleared entry of Q.
  EXPECT_EQ(built.image[glyphs + 2 * 'B'], 20);
  EXPECT_EQ(built.image[glyphs + 2 * 'Q'], 0);
  const IndexedImage sheet = read_indexed_png(read(dir / "p" / "font.png"), "font.png");
  EXPECT_EQ(sheet.pixels, render_sheet(font_bytes(), "f", options("AB")).sheet.pixels);

  // A project of only a show.toml gets its font file named.
  fs::create_directories(dir / "q");
  std::ofstream(dir / "q" / "show.toml") << "[effects]\nopening = 2\n";
  // No force is needed here, since this project has neither a font nor a glyph table to lose. The
  // exact text below shows that the existing table stays in front and the new ones are added after
  // it.
  ASSERT_EQ(font_into_command(SHOW_FONT, dir / "q", "", options("A"), false, out, err), 0)
      << err.str();
  const auto q = read(dir / "q" / "show.toml");
  EXPECT_EQ(std::string(q.begin(), q.end()),
            "[effects]\nopening = 2\n\n[scroller]\nglyph_width = 20\nglyph_height = 24\n\n"
            "[glyphs]\n\"A\" = [0, 0]\n\n[files]\nfont = \"font.png\"\n");
  fs::remove_all(dir);
}

// -o leaves a folder's font.png and glyphs.toml alone without --force (build would read a sheet
// whose cells no longer match show.toml's glyphs).
TEST(FontCommand, OutputReplacesAnExistingSheetOnlyWhenForced) {
  const fs::path dir =
      fs::temp_directory_path() / ("showtool-font-o-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // This text is no PNG, so finding it unchanged later proves that the refused command didn't
  // touch the file.
  std::ofstream(dir / "font.png") << "the author's sheet";
  std::ostringstream out, err;
  EXPECT_EQ(font_command(SHOW_FONT, dir, "", options("AB"), false, out, err), 1);
  // The error stream has been used by one call only, so the whole message can be compared.
  EXPECT_EQ(err.str(), "showtool font: " + (dir / "font.png").string() +
                           " is there already; -o replaces them only with --force (--into DIR "
                           "puts the sheet into a project and its glyphs into its show.toml)\n");
  const auto kept = read(dir / "font.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the author's sheet");
  // The refusal covers both files: the table isn't written either, even though only the sheet was
  // in the way.
  EXPECT_FALSE(fs::exists(dir / "glyphs.toml"));
  EXPECT_EQ(font_command(SHOW_FONT, dir, "", options("AB"), true, out, err), 0) << err.str();
  EXPECT_EQ(read_indexed_png(read(dir / "font.png"), "font.png").pixels,
            render_sheet(font_bytes(), "f", options("AB")).sheet.pixels);
  fs::remove_all(dir);
}

// --into finds show.toml's tables as the parser does: the lines of a path written over several
// lines start with "[" and are no table headers. --palette takes the project's palette.gpl.
TEST(FontCommand, IntoAProjectWithAPathOfManyLinesAndAGimpPalette) {
  const fs::path dir =
      fs::temp_directory_path() / ("showtool-font-path-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::vector<u16> path;
    // Each point is one number, y × 320 + x. These are 100 points on row 100, three columns apart,
    // from [0, 100] to [297, 100], enough to be written over several lines.
    for (u16 c = 0; c < 100; ++c) path.push_back(u16(100 * 320 + c * 3));
    std::vector<u8> palette(768);
    // 256 colours of three components each, kept to 0 to 63 by the remainder, the range of a VGA
    // DAC value.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = u8(i * 7 % 64);
    const auto exe = ShowBuilder().path(path).picture_palette(palette).executable();
    std::ofstream(dir / "show.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
  }
  std::ostringstream out, err;
  ASSERT_EQ(extract_command((dir / "show.exe").string(), dir / "p", false, out, err), 0);
  const auto before = read(dir / "p" / "show.toml");
  // Makes sure the extracted file really has a path line that starts with a bracket; without one
  // the rest of the test would not exercise the search for table headers.
  ASSERT_NE(std::string(before.begin(), before.end()).find("\n  [0, 100], [3, 100]"),
            std::string::npos);
  ASSERT_EQ(font_into_command(SHOW_FONT, dir / "p", (dir / "p" / "palette.gpl").string(),
                              options("AB"), true, out, err),
            0)
      << err.str();
  const auto toml = read(dir / "p" / "show.toml");
  const std::string text(toml.begin(), toml.end());
  EXPECT_NE(text.find("\n  [0, 100], [3, 100]"), std::string::npos) << text;
  // The next header follows the new entries directly, so the replacement ended where the old glyph
  // table did and took nothing of the following table with it.
  EXPECT_NE(text.find("\n\"A\" = [0, 0]\n\"B\" = [20, 0]\n\n[working_storage]\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(build_command(dir / "p", dir / "out.exe", {}, out, err), 0) << err.str();
  const ShowFile built = parse_show_file(read(dir / "out.exe"));
  EXPECT_EQ(built.image[image::kDataArea + field::kGlyphOffsets + 2 * 'B'], 20);
  EXPECT_EQ(built.image[image::kDataArea + field::kGlyphWidth], 20);
  const IndexedImage sheet = read_indexed_png(read(dir / "p" / "font.png"), "font.png");
  ASSERT_EQ(sheet.palette.size(), 256u);
  // Component k of colour n is byte 3n + k of the palette above. Red of colour 5 is byte 15, 15 ×
  // 7 % 64 = 41; blue of colour 255 is byte 767, which gives 57. Both are then scaled from DAC to
  // PNG values.
  EXPECT_EQ(sheet.palette[5][0], authoring::dac_to_png(5 * 3 * 7 % 64));
  EXPECT_EQ(sheet.palette[255][2], authoring::dac_to_png((255 * 3 + 2) * 7 % 64));
  fs::remove_all(dir);
}

TEST(FontCommand, HelpSaysEachRangeOnceAndMistakesNameTheTool) {
  const auto help_run = test::run_command(std::string("'") + SHOWTOOL + "' font --help");
  EXPECT_EQ(help_run.status, 0);
  const std::string& help = help_run.out;
  // The comma in the last entry matters: "1 to 4" alone would also be found inside "1 to 400" and
  // count as a repeat.
  for (const char* range : {"1 to 50", "1 to 255", "1 to 400", "1 to 4,"}) {
    const auto first = help.find(range);
    EXPECT_NE(first, std::string::npos) << range << "\n" << help;
    EXPECT_EQ(help.find(range, first + 1), std::string::npos) << range << " twice\n" << help;
  }
  // These are an argument parser's generic type names and range notation, which the help must
  // replace with wording of its own.
  for (const char* generic : {" TEXT", " INT", "[1 - "}) {
    EXPECT_EQ(help.find(generic), std::string::npos) << generic << "\n" << help;
  }
  // Runs the real program through the shell, with quotes around its path in case it contains
  // spaces. A mistake in the arguments ends with status 2, apart from the 1 and 3 of the command
  // itself.
  const auto wrong_run =
      test::run_command(std::string("'") + SHOWTOOL + "' font f.ttf -o out --height 99 --width 3");
  EXPECT_EQ(wrong_run.status, 2);
  const std::string& wrong = wrong_run.err;
  // Searching backwards from position 0 can only match at the start, so the message must be the
  // first thing printed, though more may follow it.
  EXPECT_EQ(wrong.rfind("showtool font: --height: 99: write a number from 1 to 50\n", 0), 0u)
      << wrong;
}

}  // namespace
}  // namespace sp::showtool
