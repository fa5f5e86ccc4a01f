// Font sheets from scalable fonts: renders a set of characters into glyph cells of a 320 × 200
// indexed sheet, coloured with indices of the show's palette (a vertical gradient
// over a colour range, an outline colour, a background), and the glyph table for show.toml.
// The font is set as large as the cell's height allows; a character wider than the cell is set
// narrower.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "pc/types.h"

namespace sp::authoring {

struct FontSheetOptions {
  int cell_width = 16;        // glyph_width of the show
  int cell_height = 16;       // glyph_height of the show
  std::string chars;          // UTF-8; each character stands for its code page 437 byte
  int pixel_size = 0;         // 0: the largest size at which every character fits the height
  u8 gradient_first = 15;     // colour of the glyphs' top row
  u8 gradient_last = 15;      // colour of their bottom row; the rows between step through the range
  std::optional<u8> outline;  // colour of the pixels around each glyph
  int outline_width = 1;      // 1 to 4 pixels
  u8 background = 0;          // colour of every other pixel of the sheet
  // The glyph table gives each lower-case letter a-z that is not among the characters the
  // cell of its upper-case letter, as in shows whose text knows one case.
  bool fold_case = false;
  // The sheet's palette (the player reads only the indices): the picture's, for a preview in
  // its colours; empty for the VGA's default palette.
  std::vector<std::array<u8, 3>> palette;
};

// Printable ASCII, 20h to 7Eh.
std::string default_font_chars();

struct GlyphCell {
  u8 code = 0;
  int x = 0;  // top-left pixel of the cell on the sheet
  int y = 0;
};

struct FontSheet {
  IndexedImage sheet;            // 320 × 200
  std::vector<GlyphCell> cells;  // in the order of the characters
  int pixel_size = 0;            // the size the font was rendered at
  std::string glyph_table;       // show.toml text: a [glyphs] table with one line per cell
};

// A font or a set of options that cannot make a sheet: what() names what is wrong.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One character as a font renders it: its coverage and where it sits against the pen.
struct RenderedGlyph {
  int width = 0;
  int rows = 0;
  int left = 0;              // the bitmap's left edge from the pen position
  int top = 0;               // rows from the baseline up to the bitmap's top row
  int advance = 0;           // pixels the pen moves on after the character
  std::vector<u8> coverage;  // 0 to 255, row by row
};

// A scalable font, which the library renders through and holds no font code of its own for
// (showtool brings FreeType).
class FontRasterizer {
 public:
  virtual ~FontRasterizer() = default;
  // What render() renders from now on: `height` pixels an em, `width` (0: the font's own
  // proportions at that height). False when the font cannot be set so; throws FontError when it
  // is no font it can read.
  virtual bool set_pixel_size(int width, int height) = 0;
  // Throws FontError, naming the font and the character, when the font has no glyph for it.
  virtual RenderedGlyph render(char32_t c) = 0;
};

// What is wrong with `chars` as --chars (not UTF-8, a character with no code page 437 byte or
// one that is a script code, one given twice), or empty when every character can be a glyph.
std::string font_chars_problem(const std::string& chars);

// Renders the sheet; `font_name` names the font in messages and in the table's comment.
FontSheet render_font_sheet(FontRasterizer& font, const std::string& font_name,
                            const FontSheetOptions& options);

// The ink of `text` set in one line in `font` at `pixel_size`, tight around it; for pictures
// that draw text themselves.
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<u8> coverage;  // FreeType's grey levels, row by row
};
TextMask render_text_mask(FontRasterizer& font, const std::string& font_name,
                          const std::string& text, int pixel_size);

// What `showtool font` writes into its folder.
inline constexpr const char* kFontSheetFile = "font.png";
inline constexpr const char* kGlyphTableFile = "glyphs.toml";

struct ColourRange {
  u8 first = 0;
  u8 last = 0;
};
// "N" or "FIRST-LAST", colour indices 0 to 255 (LAST may be below FIRST: a gradient that runs
// down the indices); nullopt for anything else.
std::optional<ColourRange> parse_colour_range(const std::string& text);

}  // namespace sp::authoring
