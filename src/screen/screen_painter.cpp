#include "screen/screen_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/machine.h"

namespace sp {
namespace {

constexpr int kTextRowBytes = machine::kTextColumns * 2;  // a character and its attribute

// The source row of the scan lines that show colour 0.
constexpr int kColourZeroSourceRow = ScanOut::kBlankRow;

// Changed source columns this close are painted as one span.
constexpr int kJoinGap = 8;

// Eight bytes of flags are read as one word, byte k as its bits 8k to 8k + 7.
static_assert(std::endian::native == std::endian::little);

// One source row's changed columns, gathered as spans: columns this close to the span before join
// it, as a few pixels painted again cost less than another span.
class SpanGatherer {
 public:
  explicit SpanGatherer(std::vector<RowSpan>& spans) : spans_(spans) {}
  ~SpanGatherer() {
    if (open_) spans_.push_back(span_);
  }
  void add(int first, int end) {
    if (open_ && span_.end + kJoinGap >= first) {
      span_.end = end;
      return;
    }
    if (open_) spans_.push_back(span_);
    span_ = {first, end};
    open_ = true;
  }

 private:
  std::vector<RowSpan>& spans_;
  RowSpan span_;
  bool open_ = false;
};

// The colours of a FrameBuffer row, one bit for each colour number.
std::array<std::uint64_t, 4> colours_of(const u8* pixels) {
  std::array<u8, 256> seen{};
  for (int x = 0; x < kMode13Width; ++x) seen[pixels[x]] = 1;
  std::array<std::uint64_t, 4> set{};
  for (int i = 0; i < 256; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, &seen[i], 8);
    // Byte k's 0 or 1 to bit k: the multiplication gathers the eight into the top byte.
    set[i / 64] |= (eight * 0x0102040810204080u >> 56) << (i % 64);
  }
  return set;
}

u32 pack(std::uint64_t red, std::uint64_t green, std::uint64_t blue) {
  return 0xFF000000u | static_cast<u32>(red) << 16 | static_cast<u32>(green) << 8 |
         static_cast<u32>(blue);
}

}  // namespace

void ScreenPainter::prepare(int source_width, const PaintTarget& target) {
  const bool same_shape = source_width == source_width_ &&
                          target.picture.width == target_.picture.width &&
                          target.picture.height == target_.picture.height && !x_.taps.empty();
  const bool same_place = same_shape && target == target_;
  target_ = target;
  if (same_place) return;
  if (same_shape) {
    clip(target);
    return;
  }
  source_width_ = source_width;
  x_ = ScreenScaler::make_axis(source_width, target.picture.width);
  y_ = ScreenScaler::make_axis(kScanLines, target.picture.height);
  x_single_ = std::all_of(x_.taps.begin(), x_.taps.end(),
                          [](const ScreenScaler::Tap& tap) { return tap.count == 1; });
  clip(target);
  blend_.resize(static_cast<std::size_t>(source_width));
  sums_.resize(static_cast<std::size_t>(source_width) * 3);
  by_x_ = Divider(x_.total);
  by_y_ = Divider(y_.total);
  by_both_ = Divider(std::uint64_t{x_.total} * y_.total);
}

void ScreenPainter::clip(const PaintTarget& target) {
  const Rect& p = target.picture;
  rows_ = {std::max(0, -p.y), std::min(p.height, target.size.height - p.y)};
  columns_ = {std::max(0, -p.x), std::min(p.width, target.size.width - p.x)};
  const int x0 = columns_.first;
  const int x1 = std::max(columns_.first, columns_.end);
  reach_from_.resize(std::size_t(source_width_) + 1);
  reach_to_.resize(std::size_t(source_width_) + 1);
  for (int s = 0, from = x0, to = x0; s <= source_width_; ++s) {
    while (from < x1 && x_.taps[from].first + x_.taps[from].count <= s) ++from;
    while (to < x1 && x_.taps[to].first < s) ++to;
    reach_from_[s] = from;
    reach_to_[s] = to;
  }
  x_runs_.clear();
  run_of_.clear();
  if (!x_single_) return;
  for (int x = x0; x < x1; ++x) {
    const int source = x_.taps[x].first;
    if (!x_runs_.empty() && x_runs_.back().source == source) {
      ++x_runs_.back().count;
    } else {
      x_runs_.push_back({source, 1});
    }
    run_of_.push_back(static_cast<int>(x_runs_.size()) - 1);
  }
  x_repeat_ = x_runs_.empty() ? 0 : x_runs_.front().count;
  for (const ColumnRun& run : x_runs_) {
    if (run.count != x_repeat_) x_repeat_ = 0;
  }
}

// Whether everything has to be painted; otherwise source_spans_ tells the columns of each
// source row that show changed memory or changed colours.
bool ScreenPainter::compare(const VideoState& video, const ComposeOptions& options,
                            bool blink_visible) {
  source_spans_.clear();
  if (!painted_any_ || video.mode != painted_.mode ||
      video.display_start != painted_.display_start ||
      video.line_compare != painted_.line_compare || blink_visible != blink_visible_ ||
      video.vram.size() != painted_.vram.size()) {
    return true;
  }
  const bool same_dac = std::equal(video.dac.begin(), video.dac.end(), painted_.dac.begin());
  // Palette cycles and fades change some colours: a pixel that shows none of them looks as
  // before.
  std::array<bool, 256> colour_changed{};
  ColourSet changed_colours{};
  for (int i = 0; i < 256 && !same_dac; ++i) {
    colour_changed[i] = !std::equal(&video.dac[i * 3], &video.dac[i * 3 + 3], &painted_.dac[i * 3]);
    if (colour_changed[i]) changed_colours[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  if (video.mode != machine::kGraphicsMode) {
    compare_text(video.vram.data(), painted_.vram.data(), options, colour_changed, same_dac);
  } else {
    compare_graphics(video.vram.data(), painted_.vram.data(), colour_changed, changed_colours,
                     same_dac);
  }
  return false;
}

void ScreenPainter::compare_text(const u8* now, const u8* before, const ComposeOptions& options,
                                 const std::array<bool, 256>& colour_changed, bool same_dac) {
  // The characters that show no foreground (a space, say).
  std::array<bool, 256> blank{};
  const TextFont& font = font_of(options);
  for (int c = 0; c < 256 && !same_dac; ++c) {
    blank[c] =
        std::all_of(&font.rows[c * 16], &font.rows[c * 16 + 16], [](u8 r) { return r == 0; });
  }
  for (int row = 0; row < machine::kTextRows; ++row) {
    source_begin_[row] = source_spans_.size();
    SpanGatherer spans(source_spans_);
    for (int c = 0; c < kTextRowBytes; c += 2) {
      const u8* cell = now + row * kTextRowBytes + c;
      const u8* old = before + row * kTextRowBytes + c;
      const bool new_cell = cell[0] != old[0] || cell[1] != old[1];
      bool changed = new_cell;
      if (!same_dac && !changed) {
        const TextCellColours colours = text_cell_colours(cell[1], options);
        changed = colour_changed[kAttributeRegisters[colours.background]] ||
                  (!blank[cell[0]] && colour_changed[kAttributeRegisters[colours.foreground]]);
      }
      if (changed) spans.add(c / 2 * kCellWidth, (c / 2 + 1) * kCellWidth);
    }
  }
  source_rows_ = machine::kTextRows;
  source_begin_[source_rows_] = source_spans_.size();
}

void ScreenPainter::compare_graphics(const u8* now, const u8* before,
                                     const std::array<bool, 256>& colour_changed,
                                     const ColourSet& changed_colours, bool same_dac) {
  for (int row = 0; row < machine::kScreenHeight; ++row) {
    source_begin_[row] = source_spans_.size();
    const u8* pixels = now + row * kMode13Width;
    const u8* old = before + row * kMode13Width;
    const bool new_row = std::memcmp(pixels, old, kMode13Width) != 0;
    new_rows_[row] = new_row;
    if (new_row) {
      colours_known_[row] = false;
    } else {
      if (same_dac) continue;
      // A row's colours are found when a new DAC first asks for them and kept while its memory
      // stays (the scroller's rows change every frame and never need them).
      if (!colours_known_[row]) {
        row_colours_[row] = colours_of(pixels);
        colours_known_[row] = true;
      }
      const ColourSet& used = row_colours_[row];
      bool meets = false;
      for (int i = 0; i < 4; ++i) meets = meets || (used[i] & changed_colours[i]) != 0;
      if (!meets) continue;
    }
    // One flag for each pixel that changed, then their spans: no branch for each pixel.
    std::array<u8, kMode13Width> flags;
    if (!new_row) {  // new colours alone
      for (int x = 0; x < kMode13Width; ++x) flags[x] = colour_changed[pixels[x]];
    } else if (same_dac) {
      for (int x = 0; x < kMode13Width; ++x) flags[x] = pixels[x] != old[x];
    } else {
      for (int x = 0; x < kMode13Width; ++x) {
        flags[x] = static_cast<u8>((pixels[x] != old[x]) | colour_changed[pixels[x]]);
      }
    }
    // The changed pixels among eight are near enough to be one span.
    static_assert(kJoinGap >= 7);
    SpanGatherer spans(source_spans_);
    for (int x = 0; x < kMode13Width; x += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, &flags[x], 8);
      if (eight != 0)
        spans.add(x + std::countr_zero(eight) / 8, x + 8 - std::countl_zero(eight) / 8);
    }
  }
  source_begin_[kColourZeroSourceRow] = source_spans_.size();
  if (colour_changed[0]) source_spans_.push_back({0, kMode13Width});
  source_rows_ = kColourZeroSourceRow + 1;
  source_begin_[source_rows_] = source_spans_.size();
}

// The source spans as spans of the picture's columns: those whose pixels mix a changed source
// column. With x_single_ they are whole runs, as the columns of a run show one source column.
void ScreenPainter::find_target_spans() {
  target_spans_.clear();
  for (int row = 0; row < source_rows_; ++row) {
    const std::size_t begin = target_spans_.size();
    target_begin_[row] = begin;
    for (std::size_t i = source_begin_[row]; i < source_begin_[row + 1]; ++i) {
      const int from = reach_from_[source_spans_[i].first];
      const int to = reach_to_[source_spans_[i].end];
      if (from >= to) continue;
      if (target_spans_.size() > begin && target_spans_.back().end >= from) {
        target_spans_.back().end = std::max(target_spans_.back().end, to);
      } else {
        target_spans_.push_back({from, to});
      }
    }
  }
  target_begin_[source_rows_] = target_spans_.size();
}

// The spans of the picture's columns that output row `y` has to paint: those of its source
// row, or united from the source rows it mixes.
std::span<const ScreenPainter::ColumnSpan> ScreenPainter::spans_of_row(int y) {
  const ScreenScaler::Tap& tap = y_.taps[y];
  const auto spans_of = [this](int row) {
    return std::span<const ColumnSpan>(target_spans_.data() + target_begin_[row],
                                       target_begin_[row + 1] - target_begin_[row]);
  };
  int row = scan_out_.source_row(tap.first);
  bool one_row = true;
  for (int i = 1; i < tap.count; ++i)
    one_row = one_row && scan_out_.source_row(tap.first + i) == row;
  if (one_row) return spans_of(row);
  row_spans_.clear();
  for (int i = 0; i < tap.count; ++i) {
    if (i > 0 && scan_out_.source_row(tap.first + i) == row) continue;
    row = scan_out_.source_row(tap.first + i);
    const std::span<const ColumnSpan> more = spans_of(row);
    if (more.empty()) continue;
    united_.clear();
    auto a = row_spans_.begin();
    auto b = more.begin();
    while (a != row_spans_.end() || b != more.end()) {
      const bool take_a = b == more.end() || (a != row_spans_.end() && a->first <= b->first);
      const ColumnSpan next = take_a ? *a++ : *b++;
      if (!united_.empty() && united_.back().end >= next.first) {
        united_.back().end = std::max(united_.back().end, next.end);
      } else {
        united_.push_back(next);
      }
    }
    row_spans_.swap(united_);
  }
  return row_spans_;
}

// Columns [left, right) of target row `y` changed: they join the rectangle above when that adds
// at most half again the pixels changed, else they begin one.
void ScreenPainter::note_rect(int left, int right, int y) {
  if (!rects_.empty()) {
    Rect& above = rects_.back();
    if (above.y + above.height == y) {
      const int l = std::min(above.x, left);
      const int r = std::max(above.x + above.width, right);
      const long joined = long{r - l} * (above.height + 1);
      const long apart = long{above.width} * above.height + (right - left);
      if (joined <= apart + apart / 2) {
        above = {l, above.y, r - l, above.height + 1};
        return;
      }
    }
  }
  rects_.push_back({left, y, right - left, 1});
}

RowSpan ScreenPainter::paint(const VideoState& video, const ComposeOptions& options,
                             const PaintTarget& target, bool everything) {
  const bool text = video.mode != machine::kGraphicsMode;
  const int source_width = text ? kTextWidth : kMode13Width;
  const bool blink_visible = !(text && options.blink) || options.blink_visible;
  everything = everything || !(target == target_) || source_width != source_width_;
  prepare(source_width, target);
  everything = compare(video, options, blink_visible) || everything;
  rects_.clear();
  if (!everything && source_spans_.empty()) return {};
  scan_out_.take(video, options);
  if (everything) {
    colours_known_.fill(false);
  } else {
    find_target_spans();
  }

  const Rect& p = target.picture;
  const ColumnSpan whole[] = {columns_};
  int first = rows_.end;
  int end = rows_.first;
  const u8* previous = nullptr;
  for (int y = rows_.first; y < rows_.end && !columns_.empty(); ++y) {
    const std::span<const ColumnSpan> spans = everything ? whole : spans_of_row(y);
    if (spans.empty()) {  // the target keeps what it shows
      previous = nullptr;
      continue;
    }
    u32* out = target.pixels + std::ptrdiff_t(p.y + y) * target.pitch + p.x;
    // Rows that show one source row alone are alike (a mode 13h pixel row is 3.6 rows of the
    // default window): the first is painted, the others copied.
    const u8* alone = single_source(y);
    if (alone != nullptr && alone == previous) {
      for (const ColumnSpan& span : spans) {
        std::memcpy(out + span.first, out - target.pitch + span.first,
                    sizeof(u32) * std::size_t(span.end - span.first));
      }
    } else {
      previous = alone;
      for (const ColumnSpan& span : spans) paint_row(y, out, span.first, span.end);
    }
    note_rect(p.x + spans.front().first, p.x + spans.back().end, p.y + y);
    first = std::min(first, y);
    end = y + 1;
  }
  if (video.vram.data() != painted_.vram.data())
    keep(video, everything);  // not when painting it again
  painted_any_ = true;
  blink_visible_ = blink_visible;
  if (first >= end) return {};
  return {p.y + first, p.y + end};
}

// Keeps the frame painted; in mode 13h, after a paint of what changed, only its new rows.
void ScreenPainter::keep(const VideoState& video, bool everything) {
  if (everything || video.mode != machine::kGraphicsMode) {
    painted_.take(video);
    return;
  }
  for (int row = 0; row < machine::kScreenHeight; ++row) {
    if (!new_rows_[row]) continue;
    const std::size_t at = std::size_t(row) * kMode13Width;
    std::copy_n(&video.vram[at], kMode13Width, &painted_.vram[at]);
  }
  std::copy(video.dac.begin(), video.dac.end(), painted_.dac.begin());
}

// The one source row that output row `y` shows, or nothing when it mixes several.
const u8* ScreenPainter::single_source(int y) const {
  const ScreenScaler::Tap& tap = y_.taps[y];
  for (int i = 1; i < tap.count; ++i) {
    if (scan_out_.line(tap.first + i) != scan_out_.line(tap.first)) return nullptr;
  }
  return scan_out_.line(tap.first);
}

// Output row `y`, columns [from, to): each pixel the weighted mean of the source pixels under
// it, rounded once, as the scaler computes it. The scan lines of the row that show one source row
// (the two of a mode 13h pixel row) are one source with their weights added.
void ScreenPainter::paint_row(int y, u32* out, int from, int to) {
  const ScreenScaler::Tap& tap = y_.taps[y];
  const u8* line = single_source(y);
  const std::array<u32, 256>& colours = scan_out_.colours();
  if (line != nullptr && x_single_) {  // pixels repeated, nothing mixed
    fill_runs(out, from, to, [&](int sx) { return colours[line[sx]]; });
    return;
  }
  if (line != nullptr) {
    mix_columns(line, out, from, to);
    return;
  }
  if (x_single_) {
    blend_lines(tap, x_.taps[from].first, x_.taps[to - 1].first + 1);
    fill_runs(out, from, to, [&](int sx) { return blend_[sx]; });
    return;
  }
  mix_lines_and_columns(tap, out, from, to);
}

// With one source column per output column: [from, to) is whole runs of columns, each run one
// source column's colour.
template <typename ColourOf>
void ScreenPainter::fill_runs(u32* out, int from, int to, ColourOf colour_of) const {
  u32* at = out + from;
  const auto runs = std::span(x_runs_).subspan(
      std::size_t(run_of_[from - columns_.first]),
      std::size_t(run_of_[to - 1 - columns_.first] - run_of_[from - columns_.first] + 1));
  // Whole multiples, the default window's three pixels for one, in stores of known count.
  const auto repeat = [&](auto times) {
    for (const ColumnRun& run : runs) {
      const u32 c = colour_of(run.source);
      for (int i = 0; i < times(); ++i) at[i] = c;
      at += times();
    }
  };
  switch (x_repeat_) {
    case 1:
      return repeat([] { return 1; });
    case 2:
      return repeat([] { return 2; });
    case 3:
      return repeat([] { return 3; });
    case 4:
      return repeat([] { return 4; });
    default:
      for (const ColumnRun& run : runs) at = std::fill_n(at, run.count, colour_of(run.source));
  }
}

// Source columns [sx0, sx1) of the scan lines of `tap` mixed by its weights into blend_: one
// source row made of several.
void ScreenPainter::blend_lines(const ScreenScaler::Tap& tap, int sx0, int sx1) {
  const std::array<u32, 256>& colours = scan_out_.colours();
  const u32* weights = &y_.weights[tap.weights];
  const u32 half = y_.total / 2;
  if (tap.count == 2) {  // the default window's rows between two pixel rows
    const u8* top = scan_out_.line(tap.first);
    const u8* bottom = scan_out_.line(tap.first + 1);
    for (int sx = sx0; sx < sx1; ++sx) {
      const u32 a = colours[top[sx]];
      const u32 b = colours[bottom[sx]];
      blend_[sx] =
          a == b ? a
                 : pack(by_y_(half + weights[0] * (a >> 16 & 0xFF) + weights[1] * (b >> 16 & 0xFF)),
                        by_y_(half + weights[0] * (a >> 8 & 0xFF) + weights[1] * (b >> 8 & 0xFF)),
                        by_y_(half + weights[0] * (a & 0xFF) + weights[1] * (b & 0xFF)));
    }
    return;
  }
  const auto colour = [&](int i, int sx) { return colours[scan_out_.line(tap.first + i)[sx]]; };
  for (int sx = sx0; sx < sx1; ++sx) {
    const u32 top = colour(0, sx);
    bool alike = true;
    for (int i = 1; i < tap.count; ++i) alike = alike && colour(i, sx) == top;
    if (alike) {  // the mean of one colour is that colour
      blend_[sx] = top;
      continue;
    }
    u32 red = half, green = half, blue = half;
    for (int i = 0; i < tap.count; ++i) {
      const u32 c = colour(i, sx);
      red += weights[i] * (c >> 16 & 0xFF);
      green += weights[i] * (c >> 8 & 0xFF);
      blue += weights[i] * (c & 0xFF);
    }
    blend_[sx] = pack(by_y_(red), by_y_(green), by_y_(blue));
  }
}

// One source line, its columns mixed by the horizontal weights alone: its colours times the
// vertical total, divided by it again, are its colours.
void ScreenPainter::mix_columns(const u8* line, u32* out, int from, int to) const {
  const std::array<u32, 256>& colours = scan_out_.colours();
  const u32 half = x_.total / 2;
  for (int x = from; x < to; ++x) {
    const ScreenScaler::Tap& column = x_.taps[x];
    const u32 left = colours[line[column.first]];
    bool alike = true;
    for (int i = 1; i < column.count; ++i) alike = alike && colours[line[column.first + i]] == left;
    if (alike) {
      out[x] = left;
      continue;
    }
    u32 red = half, green = half, blue = half;
    for (int i = 0; i < column.count; ++i) {
      const u32 w = x_.weights[column.weights + i];
      const u32 c = colours[line[column.first + i]];
      red += w * (c >> 16 & 0xFF);
      green += w * (c >> 8 & 0xFF);
      blue += w * (c & 0xFF);
    }
    out[x] = pack(by_x_(red), by_x_(green), by_x_(blue));
  }
}

// Lines and columns mixed: each source column's vertical sums unrounded (or its one colour, where
// its lines agree), then the horizontal weights, rounded once.
void ScreenPainter::mix_lines_and_columns(const ScreenScaler::Tap& tap, u32* out, int from,
                                          int to) {
  const std::array<u32, 256>& colours = scan_out_.colours();
  const u32* weights = &y_.weights[tap.weights];
  const auto colour = [&](int i, int sx) { return colours[scan_out_.line(tap.first + i)[sx]]; };
  const int sx0 = x_.taps[from].first;
  const int sx1 = x_.taps[to - 1].first + x_.taps[to - 1].count;
  for (int sx = sx0; sx < sx1; ++sx) {
    const u32 top = colour(0, sx);
    bool alike = true;
    for (int i = 1; i < tap.count; ++i) alike = alike && colour(i, sx) == top;
    blend_[sx] = alike ? top : 0;  // 0 (no alpha): the column mixes colours
    if (alike) continue;
    std::uint64_t* sums = &sums_[std::size_t(sx) * 3];
    sums[0] = sums[1] = sums[2] = 0;
    for (int i = 0; i < tap.count; ++i) {
      const u32 c = colour(i, sx);
      sums[0] += std::uint64_t{weights[i]} * (c >> 16 & 0xFF);
      sums[1] += std::uint64_t{weights[i]} * (c >> 8 & 0xFF);
      sums[2] += std::uint64_t{weights[i]} * (c & 0xFF);
    }
  }
  const std::uint64_t total = std::uint64_t{x_.total} * y_.total;
  for (int x = from; x < to; ++x) {
    const ScreenScaler::Tap& column = x_.taps[x];
    const u32 first = blend_[column.first];
    bool alike = first != 0;
    for (int i = 1; i < column.count; ++i) alike = alike && blend_[column.first + i] == first;
    if (alike) {
      out[x] = first;
      continue;
    }
    std::uint64_t channel[3] = {total / 2, total / 2, total / 2};
    for (int i = 0; i < column.count; ++i) {
      const std::uint64_t w = x_.weights[column.weights + i];
      const u32 one = blend_[column.first + i];
      if (one != 0) {  // a column of one colour: its sums are that colour times the total
        const std::uint64_t wy = w * y_.total;
        channel[0] += wy * (one >> 16 & 0xFF);
        channel[1] += wy * (one >> 8 & 0xFF);
        channel[2] += wy * (one & 0xFF);
        continue;
      }
      const std::uint64_t* sums = &sums_[std::size_t(column.first + i) * 3];
      for (int c = 0; c < 3; ++c) channel[c] += w * sums[c];
    }
    out[x] = by_both_.exact(total)
                 ? pack(by_both_(channel[0]), by_both_(channel[1]), by_both_(channel[2]))
                 : pack(channel[0] / total, channel[1] / total, channel[2] / total);
  }
}

}  // namespace sp
