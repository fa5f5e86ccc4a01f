// The composed screen as a window or a recording shows it: sharp pixels, nearest-neighbour to a
// whole multiple of the screen in each direction, then one smooth last step to the size shown, so
// that the shape is kept without uneven pixels. Pure: no window system, no files.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "screen/compose.h"
#include "screen/scan_out.h"

namespace sp {

// The shape of the screen: 4:3 as a VGA monitor shows both modes, or square pixels (mode 13h
// pixels square, 8:5; text mode's 720 × 400 dots square, 9:5).
enum class Aspect { k4by3, kSquare };

// "4:3" or "square"; nothing for another text.
std::optional<Aspect> parse_aspect(std::string_view text);

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A fixed canvas that holds either mode at scale n (n ≥ 1): 4:3 is 320n × 240n, square 360n ×
// 200n (text mode fills it; mode 13h has black bars left and right).
Size canvas_size(Aspect aspect, int n);

// The scale of a recording unless one is asked for, and of the window's screenshots.
inline constexpr int kDefaultRecordScale = 2;

// Where a composed screen `source_width` wide (320 or 720) is shown in a canvas: the largest
// rectangle of its shape that fits, centred.
Rect picture_rect(Aspect aspect, int source_width, Size canvas);

// The nearest-neighbour step: the smallest whole multiple of `source` that reaches `shown`
// (at least 1).
int whole_multiple(int source, int shown);

// For each of `shown` positions, the source position under its centre (nearest neighbour all
// the way, for outputs that must keep the screen's own colours).
std::vector<int> nearest_positions(int source, int shown);

// Scales composed screens into a canvas (row by row, `fill` outside the picture). The weights of
// the last step, and the nearest positions, are computed once per screen width and kept.
class ScreenScaler {
 public:
  ScreenScaler(Aspect aspect, Size canvas) : aspect_(aspect), canvas_(canvas) {}

  Size canvas() const { return canvas_; }
  // Sharp, then smooth, as the window shows it (0xAARRGGBB; black outside the picture).
  void scale(const ComposedScreen& screen, std::vector<u32>& out);
  // The same for a screen of which only the rows marked (non-zero) in `changed` differ from the
  // one this scaler scaled into `out` last: only the canvas rows they reach are made again, and
  // `out_changed` marks those (one mark per canvas row). Every row is made when `out` holds no
  // picture of this screen's width.
  void scale_changed(const ComposedScreen& screen, std::span<const u8> changed,
                     std::vector<u32>& out, std::vector<u8>& out_changed);
  // Nearest neighbour all the way, for outputs that must keep the screen's own colours: the
  // scan-out's colour numbers as the indices `index_of` gives them, one byte per pixel.
  void scale_nearest(const ScanOut& scan_out, const std::array<u8, 256>& index_of, u8 fill,
                     std::vector<u8>& out);

  // One output position's share of the source: `count` source positions from `first`, with
  // weights that sum to the axis' total.
  struct Tap {
    int first = 0;
    int count = 0;
    int weights = 0;  // index into Axis::weights
  };
  struct Axis {
    std::vector<Tap> taps;
    std::vector<u32> weights;
    u32 total = 0;
  };
  // The weights of one direction, `source` positions shown as `shown` (the window paints with
  // them too).
  static Axis make_axis(int source, int shown);

 private:
  struct Plan {
    int source_width = 0;
    Rect rect;
    Axis x;
    Axis y;
    std::vector<int> nearest_x;
    std::vector<int> nearest_y;
    // Per output column: its tap is the one source position of the column before, so that its
    // pixel is that column's (every other column of a picture enlarged twice).
    std::vector<u8> repeats_left;
  };
  const Plan& plan_for(int source_width, int source_height);
  static void check(const ComposedScreen& screen);
  void clear_around(const Rect& picture, std::vector<u32>& out) const;
  void find_equal_rows(const ComposedScreen& screen, std::span<const u8> changed);
  void sum_rows(const ComposedScreen& screen, const Plan& plan);
  void mark_out_rows(const Plan& plan, std::span<const u8> changed, std::vector<u8>& out_rows);
  void mix(const ComposedScreen& screen, const Plan& plan, std::span<const u8> out_rows,
           std::vector<u32>& out) const;
  void mix_rows_narrow(const ComposedScreen& screen, const Plan& plan, std::span<const u8> out_rows,
                       std::vector<u32>& out) const;
  void mix_rows_wide(const ComposedScreen& screen, const Plan& plan, std::span<const u8> out_rows,
                     std::vector<u32>& out) const;

  Aspect aspect_;
  Size canvas_;
  std::vector<Plan> plans_;
  std::vector<u32> row_sums_;  // the horizontal pass: 3 channels per output column per row
  // Per source row: the first row of its run of equal rows, whose sums stand for all of them (the
  // two scan lines of each mode 13h row), and whether row_sums_ holds the row's own sums.
  std::vector<int> sums_row_;
  std::vector<u8> sums_kept_;
  std::vector<u8> equal_above_;
  int scaled_width_ = 0;      // the screen width `out` was last scaled from (0: none)
  std::vector<u8> all_rows_;  // scale(): every source row marked
  std::vector<u8> out_rows_;  // scale(): the canvas rows made
};

}  // namespace sp
