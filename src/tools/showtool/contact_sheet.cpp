/*
 * Draws one show onto a single canvas of fixed size and encodes it as a PNG. The still panels read
 * the show from a machine's memory, which is loaded once; the row of frames plays the same file in
 * a session of its own, and a host keeps the composed screens. The font panel hands the cells it
 * boxed to the palette panel, so it has to be drawn first. Drawing ends in Canvas::set, which
 * clips, so a malformed show's numbers cannot write outside the canvas.
 */
#include "tools/showtool/contact_sheet.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "files/png_image.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "run/key_list.h"
#include "run/session.h"
#include "screen/compose.h"
#include "screen/cp437_font.h"
#include "show/script_code.h"
#include "show/show_image.h"
#include "show/validate.h"

namespace sp::showtool {
namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

// Colours are 0xAARRGGBB, the layout that SheetShow::colour builds from the show's palette.
constexpr u32 kBackground = 0xFF202024;
constexpr u32 kText = 0xFFE8E8E8;
constexpr u32 kPathTop = 0xFFFF40FF;
constexpr u32 kPathBottom = 0xFF40FFFF;
constexpr u32 kCellBox = 0xFFFFE040;
constexpr u32 kCycleMark = 0xFFFFFFFF;

// Pixels of the sheet. A title line of 20 holds the 16 rows of the font, one more for the shadow,
// and a little space below.
constexpr int kMargin = 16;
constexpr int kGap = 8;
constexpr int kTitle = 20;
constexpr int kSwatch = 24;

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), pixels_(std::size_t(width * height), kBackground) {}

  // Clips to the canvas only, not to a panel: a glyph cell near the right edge of the font sheet
  // may draw its box past that panel.
  void set(int x, int y, u32 c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[std::size_t(y * width_ + x)] = c;
  }
  void fill(int x, int y, int w, int h, u32 c) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) set(x + i, y + j, c);
    }
  }
  void box(int x, int y, int w, int h, u32 c) {
    fill(x, y, w, 1, c);
    fill(x, y + h - 1, w, 1, c);
    fill(x, y, 1, h, c);
    fill(x + w - 1, y, 1, h, c);
  }
  // Code page 437 text in the 8 × 16 font, with a dark shadow so that it reads on any colour.
  void text(int x, int y, const std::string& bytes, u32 c) {
    const TextFont& font = cp437_font();
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // A char may be signed, and a byte from 0x80 up would then give a negative index; as u8,
      // code 65 starts at byte 1040 of the font.
      const u8 code = static_cast<u8>(bytes[k]);
      for (int r = 0; r < 16; ++r) {
        const u8 row = font.rows[std::size_t(code) * 16 + std::size_t(r)];
        for (int b = 0; b < 8; ++b) {
          // The high bit is the leftmost pixel. The shadow falls one row down and one column
          // right, where drawing comes later, so the text's own pixels cover it.
          if (row & (0x80 >> b)) {
            set(x + int(k) * 8 + b + 1, y + r + 1, 0xFF000000);
            set(x + int(k) * 8 + b, y + r, c);
          }
        }
      }
    }
  }
  // A 320 × 200 image of `colour(x, y)`, `scale` times as large.
  template <typename Colour>
  void image(int x0, int y0, int scale, const Colour& colour) {
    // Walks the enlarged pixels and divides back: at scale 2, columns 10 and 11 both take source
    // column 5.
    for (int y = 0; y < kScreenHeight * scale; ++y) {
      for (int x = 0; x < kScreenWidth * scale; ++x)
        set(x0 + x, y0 + y, colour(x / scale, y / scale));
    }
  }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<u32>& pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<u32> pixels_;
};

// Records the composed screens of the frames of the row, and the final text screen.
class FrameGrabber : public Host {
 public:
  explicit FrameGrabber(std::set<u32> frames) : frames_(std::move(frames)) {}
  void present(const Frame& frame, KeyPort&) override {
    // Each frame is composed for every wanted number not yet passed, so frame 50 goes to 100, 350
    // and 430 alike. If the run ends at frame 200, the panels for 350 and 430 still show that
    // frame.
    for (u32 f : frames_) {
      // The last frame presented up to each wanted one (a frame may be presented twice).
      if (frame.number <= f) compose_screen(frame.video, screens_[f]);
    }
  }
  // The final text screen exists only when the show exited by itself; otherwise `ended_` stays
  // false and the last panel is an empty box.
  void end_run(const RunResult& result) override {
    if (result.exited()) compose_screen(result.screen.view(), end_);
    ended_ = result.exited();
  }
  std::map<u32, ComposedScreen> screens_;
  ComposedScreen end_;
  bool ended_ = false;

 private:
  std::set<u32> frames_;
};

// The sheet's layout: four panels of the screen's width across, three rows of panels down.
struct Layout {
  static constexpr int kPanel = kScreenWidth * 2;  // the picture and the font sheet, doubled
  // 2 × 16 + 4 × 320 + 3 × 8 = 1336 pixels, set by the row of frames; the two doubled panels above
  // end at 1312.
  static constexpr int kWidth = 2 * kMargin + 4 * kScreenWidth + 3 * kGap;
  static constexpr int kPictureX = kMargin;
  static constexpr int kFontX = kMargin + kPanel + kMargin;
  static constexpr int kTop = kMargin + kTitle;  // of the picture and the font sheet
  static constexpr int kPaletteRow = kTop + kScreenHeight * 2 + kMargin;
  // The swatches take 16 rows of 24 pixels: 452 + 20 + 384 + 16 = 872.
  static constexpr int kFramesRow = kPaletteRow + kTitle + 16 * kSwatch + kMargin;
  static constexpr int kHeight = kFramesRow + kTitle + kScreenHeight + kMargin;
};

// What the panels draw from: the show in memory and its palette as screen colours.
struct SheetShow {
  explicit SheetShow(const ShowFile& file)
      : show(pc.memory()), picture(file.image.data() + image::kPicture) {
    load_show(pc, file);
  }
  // The palette holds three bytes a colour, so colour 15 is at 45, 46 and 47. Only the low six
  // bits of each count, as in a VGA DAC register.
  u32 colour(int i) const {
    const u8 r = dac_to_8bit(show.picture_palette(u16(i * 3)) & 0x3F);
    const u8 g = dac_to_8bit(show.picture_palette(u16(i * 3 + 1)) & 0x3F);
    const u8 b = dac_to_8bit(show.picture_palette(u16(i * 3 + 2)) & 0x3F);
    return 0xFF000000u | u32(r) << 16 | u32(g) << 8 | b;
  }
  // These limits bound the loops over columns, rows and cells whatever numbers the show holds,
  // since a show with errors is drawn too.
  int columns() const { return std::min<int>(show.scroller_width(), kMaxScrollerWidth); }
  int rows() const { return std::min<int>(show.glyph_height(), kMaxGlyphRows); }
  int cell_width() const { return std::min<int>(show.glyph_width(), kScreenWidth); }

  // Declared before `show`, whose initialiser takes its memory: members are initialised in the
  // order of their declaration.
  Pc pc;
  ShowImage show;
  // Points into the file's image rather than into `pc`, so the ShowFile must outlive this.
  const u8* picture;
};

// The picture, and the path: each column's top pixel, and where its lowest glyph row lands.
void draw_picture_and_path(Canvas& c, const SheetShow& s) {
  const int px = Layout::kPictureX, py = Layout::kTop;
  c.text(px, kMargin, "picture, with the scroller's path (top, bottom)", kText);
  c.image(px, py, 2, [&](int x, int y) { return s.colour(s.picture[y * kScreenWidth + x]); });
  for (int col = 0; col < s.columns(); ++col) {
    u16 offset = s.show.column_offset(col);
    // An offset counts pixels row by row: 3210 is row 10, column 10, and its mark lies 20 pixels
    // right of and below the panel's corner. Offsets past the picture get no mark.
    auto mark = [&](u16 o, u32 colour) {
      if (o < kPictureSize)
        c.fill(px + o % kScreenWidth * 2, py + o / kScreenWidth * 2, 2, 2, colour);
    };
    mark(offset, kPathTop);
    // The sum is cut to 16 bits, so a step can lead upwards: 3210 + 65216 becomes 2890, one row of
    // 320 higher.
    for (int r = 0; r < s.rows(); ++r) offset = u16(offset + s.show.row_step(r));
    mark(offset, kPathBottom);
  }
}

// The font sheet, each glyph cell boxed and labelled with the first code that uses it; returns
// the cells.
std::set<u16> draw_font_sheet(Canvas& c, const SheetShow& s) {
  const int fx = Layout::kFontX, fy = Layout::kTop;
  c.text(fx, kMargin, "font sheet, glyph cells", kText);
  c.image(fx, fy, 2,
          [&](int x, int y) { return s.colour(s.show.font_sheet(u16(y * kScreenWidth + x))); });
  std::set<u16> boxed;
  for (int code = 0; code < 256; ++code) {
    const u16 o = s.show.glyph_offset(u8(code));
    // Offset 0 counts as no glyph, except for the space, whose cell may really be there.
    if (o == 0 && code != ' ') continue;
    // Codes that share a cell are boxed once, under the lowest code: if 'a' uses the cell of 'A',
    // the label is 'A'.
    if (!boxed.insert(o).second) continue;
    const int x = fx + o % kScreenWidth * 2, y = fy + o / kScreenWidth * 2;
    c.box(x, y, s.cell_width() * 2, s.rows() * 2, kCellBox);
    c.text(x + 2, y + 2, std::string(1, char(code)), kCellBox);
  }
  return boxed;
}

// The palette: the cycle ranges of the script framed, the colours of the glyph cells dotted; and
// the scroller's and the effects' numbers beside it.
void draw_palette(Canvas& c, const SheetShow& s, const std::set<u16>& cells) {
  const ShowImage& show = s.show;
  std::set<int> cycled, font_colours;
  // Goes from code to code, past each one's parameters; the bound leaves room to read up to three
  // bytes after a code, even in a script without RESTART.
  for (int pos = 0; pos + 3 < kScriptSize;) {
    const u8 b = show.script(u16(pos));
    if (b == u8(ScriptCode::RESTART)) break;
    if (b == u8(ScriptCode::CYCLE_ADD)) {
      // The end of a range is exclusive: 16 and 20 mark colours 16 to 19, and an end not above the
      // start marks nothing.
      for (int i = show.script(u16(pos + 1)); i < show.script(u16(pos + 2)); ++i) cycled.insert(i);
    }
    pos += 1 + parameter_count(b);
  }
  for (u16 o : cells) {
    for (int y = 0; y < s.rows(); ++y) {
      for (int x = 0; x < s.cell_width(); ++x) {
        // Computed as long so that a cell near the end of the sheet does not wrap round to its
        // start; pixels past the end are left out. The cell's background colour is counted like
        // the glyph's own.
        const long at = long(o) + y * long{kScreenWidth} + x;
        if (at < kFontSheetSize) font_colours.insert(show.font_sheet(u16(at)));
      }
    }
  }
  const int sx = kMargin, sy = Layout::kPaletteRow + kTitle;
  c.text(sx, Layout::kPaletteRow, "palette: cycle ranges framed, glyph colours dotted", kText);
  for (int i = 0; i < 256; ++i) {
    // Sixteen to a row: colour 37 is in row 2, column 5. The fill leaves a pixel free on each side
    // for the cycle frame.
    const int x = sx + i % 16 * kSwatch, y = sy + i / 16 * kSwatch;
    c.fill(x + 1, y + 1, kSwatch - 2, kSwatch - 2, s.colour(i));
    if (cycled.contains(i)) c.box(x, y, kSwatch, kSwatch, kCycleMark);
    if (font_colours.contains(i)) {
      // A white dot on a black one shows on any swatch.
      c.fill(x + kSwatch / 2 - 3, y + kSwatch / 2 - 3, 6, 6, 0xFF000000);
      c.fill(x + kSwatch / 2 - 2, y + kSwatch / 2 - 2, 4, 4, 0xFFFFFFFF);
    }
  }
  const int lx = sx + 16 * kSwatch + 3 * kMargin;
  c.text(lx, sy,
         "glyph cell " + std::to_string(show.glyph_width()) + " x " +
             std::to_string(show.glyph_height()) + ", " + std::to_string(s.columns()) +
             " scroller columns, speed " + std::to_string(show.scroll_speed()),
         kText);
  c.text(lx, sy + 20,
         "effects: lead-in " + std::to_string(show.lead_in_effect()) + ", opening " +
             std::to_string(show.opening_effect()) + ", closing " +
             std::to_string(show.closing_effect()),
         kText);
}

// The row of frames: the show played headless, Esc at kSheetEscFrame; a show that cannot be
// played says why at the bottom.
void draw_frames(Canvas& c, const ShowFile& file, const SheetShow& s) {
  FrameGrabber grabber({kSheetOpeningFrame, kSheetScrollerFrame, kSheetClosingFrame});
  std::string note;
  // A show that throws midway keeps the screens grabbed so far; they are drawn, and the reason
  // goes into `note`.
  try {
    SessionOptions options;
    options.keys = parse_key_list(std::to_string(kSheetEscFrame) + ":esc");
    // Leaves 5000 frames after the closing picture for the show to reach its exit, which the final
    // text screen needs; a show that ignores Esc still comes to an end.
    options.frame_limit = kSheetClosingFrame + 5000;
    options.fast_paths = !has_errors(validate_show(s.show));
    Session session(file, std::move(options));
    session.add_host(&grabber);
    session.run();
  } catch (const std::exception& e) {
    note = std::string("not played: ") + e.what();
  }
  // operator[] makes an empty screen for a frame that was never presented. Addresses in a std::map
  // stay valid while further entries are added, so these pointers hold.
  const std::pair<std::string, const ComposedScreen*> panels[] = {
      {"opening, frame " + std::to_string(kSheetOpeningFrame),
       &grabber.screens_[kSheetOpeningFrame]},
      {"scroller, frame " + std::to_string(kSheetScrollerFrame),
       &grabber.screens_[kSheetScrollerFrame]},
      {"closing, Esc at " + std::to_string(kSheetEscFrame), &grabber.screens_[kSheetClosingFrame]},
      {"final text screen", grabber.ended_ ? &grabber.end_ : nullptr},
  };
  const int row = Layout::kFramesRow;
  for (int k = 0; k < 4; ++k) {
    const int x = kMargin + k * (kScreenWidth + kGap);
    c.text(x, row, panels[k].first, kText);
    const ComposedScreen* screen = panels[k].second;
    // Null means no final screen, width 0 a frame never reached; both get an empty box.
    if (screen == nullptr || screen->width == 0) {
      c.box(x, row + kTitle, kScreenWidth, kScreenHeight, kText);
      continue;
    }
    // Takes the nearest pixel at whatever size the screen has: of a 640 × 400 screen, panel pixel
    // (10, 5) shows (20, 10).
    c.image(x, row + kTitle, 1, [&](int px, int py) {
      return screen
          ->pixels[std::size_t(py * screen->height / kScreenHeight) * std::size_t(screen->width) +
                   std::size_t(px * screen->width / kScreenWidth)];
    });
  }
  // 150 characters of 8 pixels are 1200, within the sheet's width. The line covers the last 16
  // rows of the frame panels, so it is drawn after them.
  if (!note.empty()) c.text(kMargin, Layout::kHeight - kMargin - 16, note.substr(0, 150), kText);
}

}  // namespace

std::vector<u8> contact_sheet_png(const ShowFile& file) {
  const SheetShow s(file);
  Canvas c(Layout::kWidth, Layout::kHeight);
  draw_picture_and_path(c, s);
  // The inner call is an argument, so the font sheet is finished before the palette begins.
  draw_palette(c, s, draw_font_sheet(c, s));
  draw_frames(c, file, s);
  return encode_png({c.width(), c.height()}, c.pixels());
}

}  // namespace sp::showtool
