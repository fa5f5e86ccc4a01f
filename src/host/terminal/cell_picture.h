// The scan-out as terminal cells: each cell an upper-half block whose foreground is the
// upper pixel and background the lower, so a cell shows two pixels, one above the other. The
// picture keeps 4:3 (a cell is about twice as tall as wide, so its two halves are about
// square), is as large as the terminal allows, centred, and only the cells that changed since
// the last draw are sent again.
#pragma once

#include <string>
#include <vector>

#include "screen/scan_out.h"
#include "screen/terminal_text.h"

namespace sp {

struct CellPlacement {
  int left = 0;  // first column, 0-based
  int top = 0;   // first row
  int columns = 0;
  int rows = 0;
};

// The largest 4:3 picture that fits `columns` × `rows` cells, centred.
CellPlacement fit_picture(int columns, int rows);

// Two pixels of one cell, 0xRRGGBB.
struct CellColours {
  u32 top = 0;
  u32 bottom = 0;
  bool operator==(const CellColours&) const = default;
};

class CellPicture {
 public:
  // A terminal of `columns` × `rows` cells, blank: the next draw sends every cell.
  void resize(int columns, int rows);
  // The terminal's colours and characters (24-bit colour and UTF-8 half blocks by default); a
  // terminal without the upper half block gets one colour per cell. The next draw sends every
  // cell.
  void set_style(TerminalStyle style);

  // Scales the scan-out's 400 lines into the cells (each half cell the average of the colours of
  // the pixels it covers) and appends to `out` the escape sequences that draw the cells that
  // differ from the last draw.
  void draw(const ScanOut& screen, std::string& out);

  // The cells as the last draw left them, row by row.
  const std::vector<CellColours>& cells() const { return shown_; }

 private:
  void scale(const ScanOut& screen);

  CellPlacement placement_;
  TerminalStyle style_;
  std::vector<CellColours> shown_;  // what the terminal shows
  std::vector<CellColours> next_;   // the frame being drawn
  std::vector<bool> known_;         // false: the terminal's cell is not known (after a resize)
};

}  // namespace sp
