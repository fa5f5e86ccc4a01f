/*
 * Turns a scan-out into the escape sequences that update a terminal. resize() places the picture
 * and sizes the per-cell arrays; draw() has scale() average the frame into next_, then compares it
 * with shown_ and sends the cells that differ or are not yet known_. Until resize() has given the
 * picture some cells, draw() does nothing.
 */
#include "host/terminal/cell_picture.h"

#include <algorithm>
#include <cstdio>

#include "screen/ansi_colour.h"

namespace sp {
namespace {

// The source range [first, last) that target pixel i of n covers in a source of `size` pixels:
// at least one pixel, so that an enlarged picture repeats pixels.
std::pair<int, int> span_of(int i, int n, int size) {
  // The product is widened before the division so that it cannot overflow an int. Each range
  // begins where the one before ends: 400 lines over 48 targets give [0, 8), [8, 16), [16, 25).
  const int first = static_cast<int>(static_cast<long long>(i) * size / n);
  const int last = static_cast<int>(static_cast<long long>(i + 1) * size / n);
  return {first, std::max(last, first + 1)};
}

}  // namespace

// A terminal without columns or rows gets an empty placement, which leaves the cell arrays empty.
CellPlacement fit_picture(int columns, int rows) {
  CellPlacement p;
  if (columns <= 0 || rows <= 0) return p;
  // The picture is columns × (2 × rows) half cells; 4:3 means columns = 8/3 × rows.
  p.rows = rows;
  // Rounded to the nearest column: 25 rows give 201 / 3 = 67. In 80 × 50 cells the height would
  // ask for 133 columns, so the width decides instead and gives 244 / 8 = 30 rows.
  p.columns = (rows * 8 + 1) / 3;
  if (p.columns > columns) {
    p.columns = columns;
    p.rows = std::max(1, (columns * 3 + 4) / 8);
  }
  p.columns = std::max(1, p.columns);
  p.left = (columns - p.columns) / 2;
  p.top = (rows - p.rows) / 2;
  return p;
}

void CellPicture::resize(int columns, int rows) {
  placement_ = fit_picture(columns, rows);
  const auto cells = static_cast<std::size_t>(placement_.columns) * placement_.rows;
  shown_.assign(cells, {});
  next_.assign(cells, {});
  // The zeroed shown_ equals a black cell, so without this flag black cells would be skipped on
  // the first draw.
  known_.assign(cells, false);
}

// Fills next_ with two target lines per cell row, the even one for the top half and the odd one
// for the bottom. The horizontal ranges are the same for each line, so they are worked out once.
void CellPicture::scale(const ScanOut& screen) {
  const int width = placement_.columns;
  const int height = placement_.rows * 2;
  const std::array<u32, 256>& colours = screen.colours();
  std::vector<std::pair<int, int>> xs(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) xs[x] = span_of(x, width, screen.width());
  for (int y = 0; y < height; ++y) {
    const auto [y0, y1] = span_of(y, height, kScanLines);
    for (int x = 0; x < width; ++x) {
      const auto [x0, x1] = xs[x];
      u32 r = 0, g = 0, b = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const u8* line = screen.line(sy);
        for (int sx = x0; sx < x1; ++sx) {
          const u32 c = colours[line[sx]];
          r += (c >> 16) & 0xFF;
          g += (c >> 8) & 0xFF;
          b += c & 0xFF;
        }
      }
      const u32 count = static_cast<u32>((y1 - y0) * (x1 - x0));
      // Adding half the count rounds to nearest: a sum of 3 over 2 pixels gives 2. An average
      // stays within 255, so no channel spills into the next.
      const u32 rgb =
          (r + count / 2) / count << 16 | (g + count / 2) / count << 8 | (b + count / 2) / count;
      CellColours& cell = next_[static_cast<std::size_t>(y / 2) * width + x];
      (y % 2 == 0 ? cell.top : cell.bottom) = rgb;
    }
  }
}

void CellPicture::set_style(TerminalStyle style) {
  style_ = style;
  // A cell's colours may be unchanged while the bytes that draw them in the new style differ.
  std::fill(known_.begin(), known_.end(), false);
}

namespace {

// One colour for both halves of a cell, for terminals without the half block.
CellColours one_colour(CellColours cell) {
  // Averages channel by channel, rounding up: FFh over 00h gives 80h.
  u32 mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    mixed |= (((cell.top >> shift & 0xFF) + (cell.bottom >> shift & 0xFF) + 1) / 2) << shift;
  }
  return {mixed, mixed};
}

}  // namespace

void CellPicture::draw(const ScanOut& screen, std::string& out) {
  if (next_.empty()) return;
  scale(screen);
  const int width = placement_.columns;
  // Nothing is assumed from the last draw, so the first cell sent carries its own position and
  // background.
  int cursor_row = -1, cursor_column = -1;  // where the terminal's cursor is, if known
  bool fg_known = false, bg_known = false;  // the colours the terminal draws with now
  u32 fg = 0, bg = 0;
  for (int row = 0; row < placement_.rows; ++row) {
    for (int column = 0; column < width; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * width + column;
      const CellColours cell = style_.charset == Charset::kAscii ? one_colour(next_[i]) : next_[i];
      if (known_[i] && shown_[i] == cell) continue;
      shown_[i] = cell;
      known_[i] = true;
      // A run of changed neighbours needs one move, since the terminal advances its cursor with
      // each character. Positions in the sequence count from 1.
      if (row != cursor_row || column != cursor_column) {
        char buffer[24];
        const int n = std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", placement_.top + row + 1,
                                    placement_.left + column + 1);
        out.append(buffer, static_cast<std::size_t>(n));
        cursor_row = row;
        cursor_column = column;
      }
      if (!bg_known || bg != cell.bottom)
        append_ansi_colour(out, true, bg = cell.bottom, style_.colours);
      bg_known = true;
      // A space shows no foreground, so that colour is left as it was and fg stays valid for later
      // cells.
      if (cell.top == cell.bottom) {
        out += ' ';  // one colour: the background alone
      } else {
        if (!fg_known || fg != cell.top)
          append_ansi_colour(out, false, fg = cell.top, style_.colours);
        fg_known = true;
        append_character(out, style_.charset, 0xDF);  // the upper half block
      }
      ++cursor_column;
    }
  }
}

}  // namespace sp
