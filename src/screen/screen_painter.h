// Paints a frame's scan-out straight into 32-bit pixels at their size (a window, a texture, a
// recording's canvas): colour numbers through the scan-out's colour table, each output pixel with
// the weights of the project's scaler, so that whole multiples are sharp and other sizes get its
// smooth last step. It keeps the frame it painted and paints again only the pixels that show
// changed memory or changed colours. Pure: no window system.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/scale.h"
#include "screen/scan_out.h"

namespace sp {

// 32-bit pixels (0x00RRGGBB or 0xAARRGGBB, row by row) to paint into, and where the picture is
// in them: `picture` may reach past their edges (a window smaller than the picture), which is
// then cut off.
struct PaintTarget {
  u32* pixels = nullptr;
  int pitch = 0;  // pixels from one row to the next
  Size size;
  Rect picture;
  bool operator==(const PaintTarget&) const = default;
};

// Rows (or columns) [first, end) of a target; empty when nothing was painted.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool empty() const { return end <= first; }
};

// Division by a fixed divisor as one multiplication: m = ⌈2⁶⁴ / d⌉ gives ⌊n / d⌋ exactly for
// every n below 2³² (the error of m is below d, so n × m / 2⁶⁴ stays under the next whole number).
class Divider {
 public:
  Divider() = default;
  explicit Divider(std::uint64_t d) : d_(d), m_(d <= 1 ? 0 : ~std::uint64_t{0} / d + 1) {}
  // Whether numerators up to 255 × d + d / 2 (a channel's sum, rounded) are below 2³².
  bool exact(std::uint64_t d) const { return d == d_ && d_ < (std::uint64_t{1} << 32) / 256; }
  std::uint64_t operator()(std::uint64_t n) const {
    if (d_ <= 1) return n;
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint64_t>(static_cast<Wide>(n) * m_ >> 64);
  }

 private:
  std::uint64_t d_ = 1;
  std::uint64_t m_ = 0;
};

class ScreenPainter {
 public:
  // Paints `video` as `options` show it. Everything when `everything` is set (the target's
  // pixels are new or were lost), when the target or the picture moved, or when the mode, the
  // display start, the line compare or the blink phase changed; otherwise the pixels that show
  // changed memory or changed colours, and nothing when nothing changed. The target keeps its
  // pixels from one paint to the next. Returns the span of target rows that changed.
  RowSpan paint(const VideoState& video, const ComposeOptions& options, const PaintTarget& target,
                bool everything);

  // The rectangles of the target that the last paint changed: few, and every changed pixel in
  // one of them (for a window system that takes the changed parts of a picture).
  const std::vector<Rect>& changed_rects() const { return rects_; }

  // The frame last painted (nothing before the first).
  const VideoSnapshot& painted() const { return painted_; }

 private:
  using ColumnSpan = RowSpan;
  using ColourSet = std::array<std::uint64_t, 4>;  // one bit for each colour number

  void prepare(int source_width, const PaintTarget& target);
  void clip(const PaintTarget& target);
  bool compare(const VideoState& video, const ComposeOptions& options, bool blink_visible);
  void compare_text(const u8* now, const u8* before, const ComposeOptions& options,
                    const std::array<bool, 256>& colour_changed, bool same_dac);
  void compare_graphics(const u8* now, const u8* before,
                        const std::array<bool, 256>& colour_changed,
                        const ColourSet& changed_colours, bool same_dac);
  void find_target_spans();
  std::span<const ColumnSpan> spans_of_row(int y);
  void note_rect(int left, int right, int y);
  void keep(const VideoState& video, bool everything);
  const u8* single_source(int y) const;

  // Painting one output row's columns [from, to), by how its source pixels mix.
  void paint_row(int y, u32* out, int from, int to);
  template <typename ColourOf>
  void fill_runs(u32* out, int from, int to, ColourOf colour_of) const;
  void blend_lines(const ScreenScaler::Tap& tap, int sx0, int sx1);
  void mix_columns(const u8* line, u32* out, int from, int to) const;
  void mix_lines_and_columns(const ScreenScaler::Tap& tap, u32* out, int from, int to);

  // The frame painted last.
  VideoSnapshot painted_;
  bool painted_any_ = false;
  bool blink_visible_ = true;

  // The weights for the target and the picture size.
  PaintTarget target_;
  int source_width_ = 0;
  ScreenScaler::Axis x_;
  ScreenScaler::Axis y_;
  bool x_single_ = false;  // one source column per output column (whole multiples and more)
  Divider by_x_, by_y_, by_both_;
  // The picture's rows and columns inside the target; with x_single_, its columns as runs of
  // output columns that show one source column, and the run of each column.
  RowSpan rows_, columns_;
  struct ColumnRun {
    int source;
    int count;
  };
  std::vector<ColumnRun> x_runs_;
  std::vector<int> run_of_;
  int x_repeat_ = 0;  // the count of every run when they are alike, else 0
  // The picture's columns that source columns [s0, s1) reach are [reach_from_[s0],
  // reach_to_[s1]): those whose taps meet them.
  std::vector<int> reach_from_, reach_to_;

  // What changed since the frame painted last, by source row (mode 13h: the FrameBuffer's rows,
  // then the row of colour 0 that scan lines outside its memory show; text mode: the text rows):
  // the runs of source columns that show changed memory or changed colours, near runs joined;
  // then the same as runs of the picture's columns. Row r's are [begin[r], begin[r + 1]).
  static constexpr int kMaxSourceRows = machine::kScreenHeight + 1;
  std::vector<ColumnSpan> source_spans_;
  std::array<std::size_t, kMaxSourceRows + 1> source_begin_{};
  std::vector<ColumnSpan> target_spans_;
  std::array<std::size_t, kMaxSourceRows + 1> target_begin_{};
  int source_rows_ = 0;
  std::vector<ColumnSpan> row_spans_, united_;  // an output row's spans from several source rows
  // The colours each FrameBuffer row of the frame painted uses, where known: a row whose memory
  // is as before changes only where the DAC changed one of them.
  std::array<ColourSet, machine::kScreenHeight> row_colours_{};
  std::array<bool, machine::kScreenHeight> colours_known_{};
  std::array<bool, machine::kScreenHeight> new_rows_{};  // the FrameBuffer rows of new memory
  std::vector<Rect> rects_;

  ScanOut scan_out_;                 // this frame's source
  std::vector<u32> blend_;           // one source row mixed from several scan lines
  std::vector<std::uint64_t> sums_;  // the same unrounded, for sizes that mix columns too
};

}  // namespace sp
