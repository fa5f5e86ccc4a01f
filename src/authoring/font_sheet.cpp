/*
 * Renders a set of characters through a FontRasterizer into a 320 × 200 indexed sheet with its
 * glyph table, and a single line of text into a coverage mask. For a sheet the options are checked
 * first, then the UTF-8 text becomes code points for the font and code page 437 bytes for the
 * table. The lists of characters, bytes and glyphs run parallel, so one index means the same
 * character in each. One size is settled for the whole set by its height before single glyphs are
 * narrowed, because the narrowing is held to the rows the set already takes. Mistakes surface as
 * FontError, and no sheet comes back then.
 */
#include "authoring/font_sheet.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "authoring/script_text.h"
#include "pc/default_palettes.h"
#include "screen/compose.h"
#include "screen/cp437_font.h"
#include "show/script_code.h"

namespace sp::authoring {

namespace {

// Also the row stride of the sheet's pixels: paint_cell steps from row to row with it.
constexpr int kSheetWidth = 320;
constexpr int kSheetHeight = 200;

// The high bits of the lead byte tell how many continuation bytes follow, and each of those adds
// six bits. C3h A9h gives 3 from the lead, then 3 << 6 | 29h = E9h. Messages count bytes from 1
// and name the lead byte, also when a later byte of the character is the bad one.
std::vector<char32_t> decode_utf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      throw FontError("--chars: not UTF-8 at byte " + std::to_string(i + 1));
    }
    // The last continuation byte sits at i + extra, so this test keeps the loop below inside the
    // string when the text ends in the middle of a character.
    if (i + std::size_t(extra) >= text.size() && extra > 0) {
      throw FontError("--chars: not UTF-8 at byte " + std::to_string(i + 1));
    }
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + std::size_t(k)]);
      if ((n & 0xC0) != 0x80) {
        throw FontError("--chars: not UTF-8 at byte " + std::to_string(i + 1));
      }
      c = (c << 6) | (n & 0x3F);
    }
    out.push_back(c);
    i += std::size_t(extra) + 1;
  }
  return out;
}

// The glyph table's key of a code, as show.toml writes texts.
std::string toml_key(u8 code) {
  std::string key = "\"";
  for (char ch : format_plain_text(std::span(&code, 1))) {
    // Quotes and backslashes get a backslash of their own because the key is a TOML basic string;
    // the TOML reader takes that one off again and leaves the text form as it was.
    if (ch == '"' || ch == '\\') key += '\\';
    key += ch;
  }
  return key + "\"";
}

// The vertical extent of the rendered set: rows above the baseline and below it.
struct Extent {
  // Both start at 0, so the block from `above` to `below` contains the baseline even if all the
  // ink lies on one side of it.
  int above = 0;
  int below = 0;
  int widest = 0;
};

// A glyph of 10 rows whose top is 8 reaches 8 rows above the baseline and 2 below. The largest of
// each is taken separately, so above + below can exceed the rows of the tallest glyph. Glyphs
// without rows, such as a space, have no say.
Extent extent_of(const std::vector<RenderedGlyph>& glyphs) {
  Extent e;
  for (const auto& g : glyphs) {
    if (g.rows == 0) continue;
    e.above = std::max(e.above, g.top);
    e.below = std::max(e.below, g.rows - g.top);
    e.widest = std::max(e.widest, g.width);
  }
  return e;
}

// The result keeps the order of `chars`, which the callers rely on to pair glyphs with characters.
// The font stays set at `size` afterwards.
std::vector<RenderedGlyph> render_all(FontRasterizer& font, const std::vector<char32_t>& chars,
                                      int size, const std::string& name) {
  if (!font.set_pixel_size(0, size)) {
    throw FontError(name + ": cannot be set at " + std::to_string(size) + " pixels");
  }
  std::vector<RenderedGlyph> out;
  out.reserve(chars.size());
  for (char32_t c : chars) out.push_back(font.render(c));
  return out;
}

}  // namespace

std::string default_font_chars() {
  std::string s;
  // The loop ends with c at 7Fh, which a signed char still holds.
  for (char c = 0x20; c <= 0x7E; ++c) s += c;
  return s;
}

namespace {

// Has to run before the sheet is divided into cells: it rules out a division by zero, and its
// upper limits leave room for at least one cell across and four down. The palette's limit follows
// from pixels being single bytes.
void check_sheet_options(const FontSheetOptions& o) {
  if (o.cell_width < 1 || o.cell_width > 255) {
    throw FontError("--width: " + std::to_string(o.cell_width) + ": write a number from 1 to 255");
  }
  if (o.cell_height < 1 || o.cell_height > 50) {
    throw FontError("--height: " + std::to_string(o.cell_height) + ": write a number from 1 to 50");
  }
  if (o.outline_width < 1 || o.outline_width > 4) {
    throw FontError("--outline-width: " + std::to_string(o.outline_width) +
                    ": write a number from 1 to 4");
  }
  if (o.palette.size() > 256) throw FontError("the sheet's palette has more than 256 colours");
}

// The characters' code page 437 bytes, each once.
std::vector<u8> font_codes(const std::vector<char32_t>& chars) {
  // The result is parallel to `chars`. Messages start with "--chars: ", the prefix that
  // font_chars_problem takes off.
  std::vector<u8> codes;
  for (char32_t c : chars) {
    std::string ch;
    append_utf8(ch, c);
    const int b = cp437_from_unicode(c);
    if (b < 0) throw FontError("--chars: '" + ch + "' has no code page 437 byte");
    if (!is_glyph_code(u8(b))) {
      throw FontError("--chars: '" + ch + "' is byte " + std::to_string(b) +
                      ", a control code of the script, never a glyph");
    }
    // Compared as bytes, not as characters, since the byte is the key in the glyph table and TOML
    // refuses a key defined twice.
    if (std::find(codes.begin(), codes.end(), u8(b)) != codes.end()) {
      throw FontError("--chars: '" + ch + "' is given twice");
    }
    codes.push_back(u8(b));
  }
  return codes;
}

// The largest size at which the set's height fits the cell inside the outline, or the given
// one; returns it, with the glyphs rendered at it.
int fit_size(FontRasterizer& font, const std::vector<char32_t>& chars, const FontSheetOptions& o,
             const std::string& font_name, int inner_h, std::vector<RenderedGlyph>& glyphs) {
  // On return `glyphs` holds the renderings at the returned size in either branch. A size the user
  // gave is not reduced: if it is too tall, that is an error.
  int size = o.pixel_size;
  if (size > 0) {
    glyphs = render_all(font, chars, size, font_name);
    const Extent e = extent_of(glyphs);
    if (e.above + e.below > inner_h) {
      throw FontError("--size: " + std::to_string(size) + ": the characters need " +
                      std::to_string(e.above + e.below) + " rows, the cell has " +
                      std::to_string(inner_h) + " inside its outline");
    }
  } else {
    // Counting down makes the first fit the largest one, up to twice the cell's height. A 16-row
    // cell with a one-pixel outline starts at 32 and stops at the first size whose rows above and
    // below the baseline add up to 14 or less.
    for (size = 2 * o.cell_height; size >= 1; --size) {
      glyphs = render_all(font, chars, size, font_name);
      const Extent e = extent_of(glyphs);
      if (e.above + e.below <= inner_h) break;
    }
    // Only a search that ran out without a break leaves size at 0.
    if (size < 1) throw FontError(font_name + ": does not fit a cell at any size");
  }
  return size;
}

// A character wider than the cell is set narrower until it fits, kept only inside the set's rows.
void narrow_wide_glyphs(FontRasterizer& font, const std::vector<char32_t>& chars,
                        const FontSheetOptions& o, const std::string& font_name, int size,
                        int inner_w, std::vector<RenderedGlyph>& glyphs) {
  // Measured once, before any glyph is replaced, so the limit on rows is the same for each glyph.
  const Extent whole = extent_of(glyphs);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // Only the horizontal size shrinks, one pixel at a time, so letters keep the height of the
    // set. Each glyph starts again from size - 1, and those that already fit are left alone.
    for (int x_size = size - 1; glyphs[i].width > inner_w; --x_size) {
      if (x_size < 1) {
        std::string ch;
        append_utf8(ch, chars[i]);
        throw FontError(font_name + ": '" + ch + "' does not fit a cell " +
                        std::to_string(o.cell_width) + " wide");
      }
      font.set_pixel_size(x_size, size);
      // A narrower rendering can come out with other rows than the first one. One that passes the
      // set's extent is dropped and the next width tried, because ink_of would otherwise write
      // outside the cell.
      RenderedGlyph narrower = font.render(chars[i]);
      // Kept only if it stays inside the set's rows.
      if (narrower.top <= whole.above && narrower.rows - narrower.top <= whole.below) {
        glyphs[i] = std::move(narrower);
      }
    }
  }
}

// The default palette is a flat list of three DAC values a colour, so colour i starts at i * 3. A
// palette from the options is passed on as it is, even with fewer than 256 entries.
std::vector<std::array<u8, 3>> sheet_palette(const FontSheetOptions& o) {
  std::vector<std::array<u8, 3>> palette;
  if (o.palette.empty()) {
    const auto& dac = default_palette_256();
    for (int i = 0; i < 256; ++i) {
      palette.push_back({dac_to_8bit(dac[std::size_t(i * 3)]),
                         dac_to_8bit(dac[std::size_t(i * 3 + 1)]),
                         dac_to_8bit(dac[std::size_t(i * 3 + 2)])});
    }
  } else {
    palette = o.palette;
  }

  return palette;
}

// The glyph table for show.toml: each cell by its code, and with --fold-case the lower-case
// letters that were not rendered at the cells of their upper-case letters.
std::string glyph_table_text(const FontSheet& out, const std::vector<u8>& codes,
                             const FontSheetOptions& o, const std::string& font_name, int size) {
  std::string t;
  t += "# glyph cells that `showtool font` rendered from " + font_name + " at " +
       std::to_string(size) +
       " pixels;\n# they need glyph_width = " + std::to_string(o.cell_width) +
       " and glyph_height = " + std::to_string(o.cell_height) + " in [scroller]\n[glyphs]\n";
  // A copy, so that the folded letters go into the text only and out.cells keeps one entry for
  // each rendered glyph.
  std::vector<GlyphCell> table = out.cells;
  if (o.fold_case) {
    for (const auto& c : out.cells) {
      const u8 lower = u8(c.code + ('a' - 'A'));
      if (c.code < 'A' || c.code > 'Z') continue;
      // A lower-case letter with a cell of its own keeps it; a second line for it would repeat the
      // key. With only "A" rendered, 41h + 20h = 61h adds "a" at the cell of "A".
      if (std::find(codes.begin(), codes.end(), lower) != codes.end()) continue;
      table.push_back({lower, c.x, c.y});
    }
  }
  for (const auto& c : table) {
    t += toml_key(c.code) + " = [" + std::to_string(c.x) + ", " + std::to_string(c.y) + "]\n";
  }
  return t;
}

// The glyph's pixels of at least half coverage as 1s in a cell `width` wide, at (x0, y0).
void ink_of(const RenderedGlyph& g, int width, int x0, int y0, std::vector<u8>& ink) {
  // The same buffer serves glyph after glyph, so the previous ink has to go first.
  std::fill(ink.begin(), ink.end(), 0);
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.coverage[std::size_t(y * g.width + x)] >= 128) {
        // There is no bounds test here: fit_size and narrow_wide_glyphs have already brought the
        // bitmap inside the cell less its outline margin.
        ink[std::size_t((y0 + y) * width + x0 + x)] = 1;
      }
    }
  }
}

// Whether an inked pixel lies within the outline's width of (x, y).
bool near_ink(const std::vector<u8>& ink, const FontSheetOptions& o, int x, int y) {
  // The neighbourhood is a square, so diagonal neighbours count: width 1 looks at 3 × 3 pixels.
  // Positions outside the cell are skipped, which keeps the index valid and the next cell out of
  // it.
  for (int dy = -o.outline_width; dy <= o.outline_width; ++dy) {
    for (int dx = -o.outline_width; dx <= o.outline_width; ++dx) {
      const int nx = x + dx;
      const int ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < o.cell_width && ny < o.cell_height &&
          ink[std::size_t(ny * o.cell_width + nx)] != 0) {
        return true;
      }
    }
  }
  return false;
}

// The cell at (cx, cy) of the sheet: the ink in the gradient's colours from the ink block's top
// row `top` over its `ink_h` rows, the outline around it, the background elsewhere.
void paint_cell(const std::vector<u8>& ink, const FontSheetOptions& o, int top, int ink_h, int cx,
                int cy, std::vector<u8>& sheet) {
  // The gradient runs up or down the colour indices: 215-200 is 200-215 upside down.
  const int step = o.gradient_last < o.gradient_first ? -1 : 1;
  // For 215 to 200 step is -1 and span is -15 * -1 + 1 = 16. Over 16 ink rows, row 0 gets 215 and
  // row 15 gets 200. Since row is below ink_h, row * span / ink_h stays below span and the colour
  // never passes gradient_last.
  const int span = (o.gradient_last - o.gradient_first) * step + 1;
  for (int y = 0; y < o.cell_height; ++y) {
    for (int x = 0; x < o.cell_width; ++x) {
      u8 colour = o.background;
      if (ink[std::size_t(y * o.cell_width + x)] != 0) {
        // An inked pixel means that some glyph has rows, so ink_h is at least 1 here and the
        // clamp's bounds are in order.
        const int row = std::clamp(y - top, 0, ink_h - 1);
        colour = u8(o.gradient_first + step * (ink_h > 1 ? row * span / ink_h : 0));
      } else if (o.outline && near_ink(ink, o, x, y)) {
        colour = *o.outline;
      }
      sheet[std::size_t((cy + y) * kSheetWidth + cx + x)] = colour;
    }
  }
}

}  // namespace

std::string font_chars_problem(const std::string& chars) {
  // Runs the same decoding and checks as render_font_sheet and throws the codes away, so both
  // agree on what is wrong. An empty text has no problem: the sheet then takes the default
  // characters.
  try {
    font_codes(decode_utf8(chars));
    return "";
  } catch (const FontError& e) {
    const std::string_view prefix = "--chars: ";
    const std::string problem = e.what();
    return problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem;
  }
}

FontSheet render_font_sheet(FontRasterizer& font, const std::string& font_name,
                            const FontSheetOptions& o) {
  check_sheet_options(o);
  const auto chars = decode_utf8(o.chars.empty() ? default_font_chars() : o.chars);
  const std::vector<u8> codes = font_codes(chars);
  // Whole cells only: 16 × 16 gives 20 across and 12 down, 240 in all.
  const int per_row = kSheetWidth / o.cell_width;
  const int rows = kSheetHeight / o.cell_height;
  if (int(codes.size()) > per_row * rows) {
    throw FontError("--chars: " + std::to_string(codes.size()) + " characters do not fit: the " +
                    "sheet holds " + std::to_string(per_row * rows) + " cells of " +
                    std::to_string(o.cell_width) + " × " + std::to_string(o.cell_height));
  }

  // The outline needs its width free on both sides, so a 16-pixel cell with an outline of 1 leaves
  // 14 for ink.
  const int margin = o.outline ? o.outline_width : 0;
  const int inner_w = o.cell_width - 2 * margin;
  const int inner_h = o.cell_height - 2 * margin;
  if (inner_w < 1 || inner_h < 1) {
    throw FontError("a cell of " + std::to_string(o.cell_width) + " × " +
                    std::to_string(o.cell_height) + " leaves no room inside its outline");
  }
  std::vector<RenderedGlyph> glyphs;
  const int size = fit_size(font, chars, o, font_name, inner_h, glyphs);
  narrow_wide_glyphs(font, chars, o, font_name, size, inner_w, glyphs);
  // Measured again because narrowed glyphs may take fewer rows than those they replaced.
  const Extent e = extent_of(glyphs);
  const int ink_h = e.above + e.below;
  // The set's ink block sits in the middle of the cell; the baseline is common to all glyphs.
  const int top = margin + (inner_h - ink_h) / 2;
  // With margin 1, inner_h 14, 9 rows above and 2 below, ink_h is 11, top is 1 + 3 / 2 = 2 and the
  // baseline is at row 11.
  const int baseline = top + e.above;

  FontSheet out;
  out.pixel_size = size;
  out.sheet.width = kSheetWidth;
  out.sheet.height = kSheetHeight;
  out.sheet.pixels.assign(std::size_t(kSheetWidth * kSheetHeight), o.background);
  out.sheet.palette = sheet_palette(o);
  std::vector<u8> ink(std::size_t(o.cell_width * o.cell_height));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const RenderedGlyph& g = glyphs[i];
    // Cells fill row by row: with 20 to a row of 16 × 16 cells, glyph 21 lands at (16, 16).
    const int cx = int(i) % per_row * o.cell_width;
    const int cy = int(i) / per_row * o.cell_height;
    out.cells.push_back({codes[i], cx, cy});
    // Centred by the bitmap's width; the font's own left offset and advance play no part in a
    // fixed cell.
    ink_of(g, o.cell_width, (o.cell_width - g.width) / 2, baseline - g.top, ink);
    paint_cell(ink, o, top, ink_h, cx, cy, out.sheet.pixels);
  }

  // Comes after the loop because the table is written from out.cells.
  out.glyph_table = glyph_table_text(out, codes, o, font_name, size);
  return out;
}

TextMask render_text_mask(FontRasterizer& font, const std::string& font_name,
                          const std::string& text, int pixel_size) {
  const auto chars = decode_utf8(text);
  const auto glyphs = render_all(font, chars, pixel_size, font_name);
  // Pen positions from the advances, then the box around every bitmap.
  std::vector<int> pen;
  int x = 0;
  for (const auto& g : glyphs) {
    pen.push_back(x);
    x += g.advance;
  }
  // `left` doubles as a flag: it keeps INT_MAX if no glyph has any rows, as for a text of spaces.
  int left = INT_MAX, right = INT_MIN, above = 0, below = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    // Blanks do not widen the box, but their advance has already moved the pen for what follows.
    if (g.rows == 0) continue;
    left = std::min(left, pen[i] + g.left);
    right = std::max(right, pen[i] + g.left + g.width);
    above = std::max(above, g.top);
    below = std::max(below, g.rows - g.top);
  }
  TextMask m;
  if (left == INT_MAX) return m;
  m.width = right - left;
  m.height = above + below;
  m.coverage.assign(std::size_t(m.width * m.height), 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    // Shifts the leftmost bitmap to column 0. With bitmaps at pen 0, left 2 and pen 8, left -1,
    // the box starts at 2 and the second one goes to column 5.
    const int gx = pen[i] + g.left - left;
    const int gy = above - g.top;
    for (int y = 0; y < g.rows; ++y) {
      for (int xx = 0; xx < g.width; ++xx) {
        u8& dst = m.coverage[std::size_t((gy + y) * m.width + gx + xx)];
        // Neighbouring bitmaps may overlap; the larger coverage wins, where a sum could pass 255.
        dst = std::max(dst, g.coverage[std::size_t(y * g.width + xx)]);
      }
    }
  }
  return m;
}

std::optional<ColourRange> parse_colour_range(const std::string& text) {
  // Gives -1 for anything but a number from 0 to 255. The limit of three digits keeps the sum
  // small, and an empty string fails too, which refuses "-5" and "5-".
  auto number = [](const std::string& s) -> int {
    if (s.empty() || s.size() > 3) return -1;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v <= 255 ? v : -1;
  };
  // Split at the first dash only: "215-200" gives 215 and 200, "7" gives 7 twice, and "1-2-3"
  // fails because "2-3" is no number.
  const auto dash = text.find('-');
  const int first = number(text.substr(0, dash));
  const int last = dash == std::string::npos ? first : number(text.substr(dash + 1));
  if (first < 0 || last < 0) return std::nullopt;
  return ColourRange{u8(first), u8(last)};
}

}  // namespace sp::authoring
