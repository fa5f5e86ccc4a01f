#include "screen/scale.h"

#include <algorithm>
#include <stdexcept>

namespace sp {

std::optional<Aspect> parse_aspect(std::string_view text) {
  if (text == "4:3") return Aspect::k4by3;
  if (text == "square") return Aspect::kSquare;
  return std::nullopt;
}

Size canvas_size(Aspect aspect, int n) {
  if (aspect == Aspect::k4by3) return {320 * n, 240 * n};
  return {360 * n, 200 * n};
}

Rect picture_rect(Aspect aspect, int source_width, Size canvas) {
  // The picture's shape as width:height.
  int a = 4;
  int b = 3;
  if (aspect == Aspect::kSquare) {
    a = source_width == kMode13Width ? 8 : 9;
    b = 5;
  }
  Rect rect;
  if (static_cast<long>(canvas.width) * b <= static_cast<long>(canvas.height) * a) {
    rect.width = canvas.width;
    rect.height = static_cast<int>((static_cast<long>(canvas.width) * b + a / 2) / a);
  } else {
    rect.height = canvas.height;
    rect.width = static_cast<int>((static_cast<long>(canvas.height) * a + b / 2) / b);
  }
  rect.x = (canvas.width - rect.width) / 2;
  rect.y = (canvas.height - rect.height) / 2;
  return rect;
}

int whole_multiple(int source, int shown) {
  return std::max(1, (shown + source - 1) / source);
}

std::vector<int> nearest_positions(int source, int shown) {
  std::vector<int> positions(static_cast<std::size_t>(std::max(shown, 0)));
  for (int i = 0; i < shown; ++i) {
    positions[i] = static_cast<int>((2L * i + 1) * source / (2L * shown));
  }
  return positions;
}

namespace {

// Division of any 32-bit number by a fixed divisor d ≥ 1, exact, as a multiply and two shifts
// (Granlund and Montgomery): with l = ⌈log2 d⌉ and m = ⌊2^32 (2^l − d) / d⌋ + 1,
// n / d = (t + ((n − t) >> min(l, 1))) >> max(l − 1, 0) where t = (m n) >> 32.
class DivideBy {
 public:
  explicit DivideBy(u32 d) {
    int l = 0;
    while ((std::uint64_t{1} << l) < d) ++l;
    m_ = static_cast<u32>(((std::uint64_t{1} << 32) * ((std::uint64_t{1} << l) - d)) / d + 1);
    shift1_ = std::min(l, 1);
    shift2_ = std::max(l - 1, 0);
  }
  u32 operator()(u32 n) const {
    const u32 t = static_cast<u32>((std::uint64_t{m_} * n) >> 32);
    return (t + ((n - t) >> shift1_)) >> shift2_;
  }

 private:
  u32 m_ = 0;
  int shift1_ = 0;
  int shift2_ = 0;
};

}  // namespace

// Source position s, enlarged k times, covers [s·k·P, (s+1)·k·P) in units of 1/P of an enlarged
// pixel; output position x covers [x·I, (x+1)·I) with I = k·S. The overlaps are the weights,
// whole numbers that sum to I for every output position.
ScreenScaler::Axis ScreenScaler::make_axis(int source, int shown) {
  Axis axis;
  const long k = whole_multiple(source, shown);
  const long total = k * source;
  axis.total = static_cast<u32>(total);
  axis.taps.resize(static_cast<std::size_t>(shown));
  for (int x = 0; x < shown; ++x) {
    const long begin = x * total;
    const long end = begin + total;
    const long unit = k * shown;  // one source position
    Tap tap;
    tap.first = static_cast<int>(begin / unit);
    tap.weights = static_cast<int>(axis.weights.size());
    for (long s = tap.first; s * unit < end; ++s) {
      const long overlap = std::min(end, (s + 1) * unit) - std::max(begin, s * unit);
      axis.weights.push_back(static_cast<u32>(overlap));
      ++tap.count;
    }
    axis.taps[x] = tap;
  }
  return axis;
}

const ScreenScaler::Plan& ScreenScaler::plan_for(int source_width, int source_height) {
  for (const Plan& plan : plans_) {
    if (plan.source_width == source_width) return plan;
  }
  Plan plan;
  plan.source_width = source_width;
  plan.rect = picture_rect(aspect_, source_width, canvas_);
  plan.x = make_axis(source_width, plan.rect.width);
  plan.y = make_axis(source_height, plan.rect.height);
  plan.nearest_x = nearest_positions(source_width, plan.rect.width);
  plan.nearest_y = nearest_positions(source_height, plan.rect.height);
  plan.repeats_left.assign(plan.x.taps.size(), 0);
  for (std::size_t x = 1; x < plan.x.taps.size(); ++x) {
    const Tap& tap = plan.x.taps[x];
    const Tap& left = plan.x.taps[x - 1];
    plan.repeats_left[x] = tap.count == 1 && left.count == 1 && tap.first == left.first;
  }
  plans_.push_back(std::move(plan));
  return plans_.back();
}

void ScreenScaler::scale_nearest(const ScanOut& scan_out, const std::array<u8, 256>& index_of,
                                 u8 fill, std::vector<u8>& out) {
  const Plan& plan = plan_for(scan_out.width(), kScanLines);
  const Rect& r = plan.rect;
  out.assign(static_cast<std::size_t>(canvas_.width) * canvas_.height, fill);
  for (int y = 0; y < r.height; ++y) {
    const u8* src = scan_out.line(plan.nearest_y[y]);
    u8* line = &out[static_cast<std::size_t>(r.y + y) * canvas_.width + r.x];
    for (int x = 0; x < r.width; ++x) line[x] = index_of[src[plan.nearest_x[x]]];
  }
}

void ScreenScaler::scale(const ComposedScreen& screen, std::vector<u32>& out) {
  check(screen);
  all_rows_.assign(static_cast<std::size_t>(screen.height), 1);
  scaled_width_ = 0;  // `out` may be any buffer: made whole
  scale_changed(screen, all_rows_, out, out_rows_);
}

// A frame in four steps: the canvas around the picture, the horizontal pass over the source rows
// that changed (once per run of equal rows), the canvas rows those reach, and the vertical pass
// over them.
void ScreenScaler::scale_changed(const ComposedScreen& screen, std::span<const u8> changed,
                                 std::vector<u32>& out, std::vector<u8>& out_changed) {
  check(screen);
  if (changed.size() != static_cast<std::size_t>(screen.height)) {
    throw std::invalid_argument("ScreenScaler: one mark per row of the screen is needed");
  }
  const Plan& plan = plan_for(screen.width, screen.height);
  const bool whole = scaled_width_ != screen.width ||
                     out.size() != static_cast<std::size_t>(canvas_.width) * canvas_.height;
  if (whole) {
    clear_around(plan.rect, out);
    all_rows_.assign(static_cast<std::size_t>(screen.height), 1);
    changed = all_rows_;
    sums_row_.clear();
  }
  scaled_width_ = screen.width;
  find_equal_rows(screen, changed);
  sum_rows(screen, plan);
  mark_out_rows(plan, changed, out_changed);
  if (whole) std::fill(out_changed.begin(), out_changed.end(), 1);  // the bars around it too
  mix(screen, plan, out_changed, out);
}

void ScreenScaler::check(const ComposedScreen& screen) {
  if (screen.width <= 0 || screen.height <= 0 ||
      screen.pixels.size() != static_cast<std::size_t>(screen.width) * screen.height) {
    throw std::invalid_argument("ScreenScaler: the composed screen has no valid size");
  }
}

// Black around the picture; the picture itself is written afterwards.
void ScreenScaler::clear_around(const Rect& r, std::vector<u32>& out) const {
  const std::size_t size = static_cast<std::size_t>(canvas_.width) * canvas_.height;
  if (out.size() != size) {
    out.assign(size, 0xFF000000u);
  } else if (r.width != canvas_.width || r.height != canvas_.height) {
    std::fill(out.begin(), out.end(), 0xFF000000u);
  }
}

// Which source rows equal the row above them: their sums are the first row's of the run. A row's
// sums are kept while it does not change; whether it equals the row above is looked at again only
// where either changed.
void ScreenScaler::find_equal_rows(const ComposedScreen& screen, std::span<const u8> changed) {
  const auto rows = static_cast<std::size_t>(screen.height);
  const auto width = static_cast<std::size_t>(screen.width);
  const bool fresh = sums_row_.size() != rows;
  if (fresh) {
    sums_row_.assign(rows, 0);
    sums_kept_.assign(rows, 0);
    equal_above_.assign(rows, 0);
  }
  for (std::size_t y = 0; y < rows; ++y) {
    if (changed[y] != 0) sums_kept_[y] = 0;
    if (y > 0 && (fresh || changed[y] != 0 || changed[y - 1] != 0)) {
      const u32* row = &screen.pixels[y * width];
      equal_above_[y] = std::equal(row, row + width, row - width);
    }
    sums_row_[y] = y > 0 && equal_above_[y] ? sums_row_[y - 1] : static_cast<int>(y);
  }
}

// The horizontal pass: the source rows whose sums are not kept, to the picture's width,
// unnormalised channel sums, for the columns that mix several source columns: the mix reads a
// column of one source column from the screen, and one that repeats its left neighbour takes its
// pixel.
void ScreenScaler::sum_rows(const ComposedScreen& screen, const Plan& plan) {
  const int width = plan.rect.width;
  row_sums_.resize(static_cast<std::size_t>(screen.height) * width * 3);
  for (int y = 0; y < screen.height; ++y) {
    if (sums_row_[y] != y || sums_kept_[y] != 0) continue;
    sums_kept_[y] = 1;
    const u32* src = &screen.pixels[static_cast<std::size_t>(y) * screen.width];
    u32* sums = &row_sums_[static_cast<std::size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      const Tap& tap = plan.x.taps[x];
      if (tap.count == 1) continue;
      u32 red = 0, green = 0, blue = 0;
      for (int i = 0; i < tap.count; ++i) {
        const u32 w = plan.x.weights[tap.weights + i];
        const u32 c = src[tap.first + i];
        red += w * (c >> 16 & 0xFF);
        green += w * (c >> 8 & 0xFF);
        blue += w * (c & 0xFF);
      }
      sums[x * 3] = red;
      sums[x * 3 + 1] = green;
      sums[x * 3 + 2] = blue;
    }
  }
}

// A canvas row is made again when any source row it mixes changed.
void ScreenScaler::mark_out_rows(const Plan& plan, std::span<const u8> changed,
                                 std::vector<u8>& out_rows) {
  out_rows.assign(static_cast<std::size_t>(canvas_.height), 0);
  for (int y = 0; y < plan.rect.height; ++y) {
    const Tap& tap = plan.y.taps[y];
    u8 mark = 0;
    for (int i = 0; i < tap.count; ++i) mark |= changed[tap.first + i];
    out_rows[plan.rect.y + y] = mark != 0;
  }
}

// One rounding division by both totals. Where every sum fits 32 bits (canvases up to about 4K),
// in 32 bits with the division as a multiply: the same numbers, faster.
void ScreenScaler::mix(const ComposedScreen& screen, const Plan& plan, std::span<const u8> out_rows,
                       std::vector<u32>& out) const {
  const std::uint64_t total = std::uint64_t{plan.x.total} * plan.y.total;
  if (total <= (std::uint64_t{1} << 24)) {
    mix_rows_narrow(screen, plan, out_rows, out);
  } else {
    mix_rows_wide(screen, plan, out_rows, out);
  }
}

namespace {

// A source pixel whose weights sum to both totals: the pixel itself, opaque.
constexpr u32 opaque(u32 c) {
  return 0xFF000000u | (c & 0xFFFFFFu);
}

}  // namespace

// The vertical pass where every sum fits 32 bits, the division by both totals a multiply. An
// output row that one run of equal source rows makes alone is the same for every such row of it:
// made once, then copied (most rows of a large canvas). A column that repeats the one to its left
// takes its pixel; one of a single source column is mixed from the screen's pixels (with its
// weight, the horizontal total), and where they are one colour, is that colour.
void ScreenScaler::mix_rows_narrow(const ComposedScreen& screen, const Plan& plan,
                                   std::span<const u8> out_rows, std::vector<u32>& out) const {
  const auto source_width = static_cast<std::size_t>(screen.width);
  const u32 across = plan.x.total;
  const Rect& r = plan.rect;
  const u32 total = static_cast<u32>(std::uint64_t{plan.x.total} * plan.y.total);
  const DivideBy divide(total);
  const u32 half = total / 2;
  const std::size_t stride = static_cast<std::size_t>(r.width) * 3;
  int copied_row = -1;  // the source row that alone made the output row at copy_from
  const u32* copy_from = nullptr;
  for (int y = 0; y < r.height; ++y) {
    if (out_rows[r.y + y] == 0) continue;
    const Tap& tap = plan.y.taps[y];
    u32* line = &out[static_cast<std::size_t>(r.y + y) * canvas_.width + r.x];
    const int first = sums_row_[tap.first];
    bool one_run = true;
    for (int i = 1; i < tap.count; ++i) one_run = one_run && sums_row_[tap.first + i] == first;
    if (one_run && first == copied_row) {
      std::copy(copy_from, copy_from + r.width, line);
      continue;
    }
    if (one_run) {
      // The weights sum to the total: one row's sums times it.
      const u32 weight = plan.y.total;
      const u32* sums = &row_sums_[static_cast<std::size_t>(first) * stride];
      const u32* src = &screen.pixels[static_cast<std::size_t>(first) * source_width];
      for (int x = 0; x < r.width; ++x, sums += 3) {
        if (plan.repeats_left[x] != 0) {
          line[x] = line[x - 1];
          continue;
        }
        const Tap& column = plan.x.taps[x];
        if (column.count == 1) {
          line[x] = opaque(src[column.first]);
          continue;
        }
        line[x] = 0xFF000000u | divide(half + weight * sums[0]) << 16 |
                  divide(half + weight * sums[1]) << 8 | divide(half + weight * sums[2]);
      }
      copied_row = first;
      copy_from = line;
      continue;
    }
    const u32* weights = &plan.y.weights[tap.weights];
    for (int x = 0; x < r.width; ++x) {
      if (plan.repeats_left[x] != 0) {
        line[x] = line[x - 1];
        continue;
      }
      u32 red = half, green = half, blue = half;
      const Tap& column = plan.x.taps[x];
      if (column.count == 1) {
        const u32* src = &screen.pixels[static_cast<std::size_t>(column.first)];
        const u32 top = src[static_cast<std::size_t>(first) * source_width];
        bool one_colour = true;
        for (int i = 0; i < tap.count; ++i) {
          const u32 c = src[static_cast<std::size_t>(sums_row_[tap.first + i]) * source_width];
          one_colour = one_colour && c == top;
          const u32 w = weights[i] * across;
          red += w * (c >> 16 & 0xFF);
          green += w * (c >> 8 & 0xFF);
          blue += w * (c & 0xFF);
        }
        line[x] = one_colour ? opaque(top)
                             : 0xFF000000u | divide(red) << 16 | divide(green) << 8 | divide(blue);
        continue;
      }
      for (int i = 0; i < tap.count; ++i) {
        const u32* sums = &row_sums_[static_cast<std::size_t>(sums_row_[tap.first + i]) * stride +
                                     static_cast<std::size_t>(x) * 3];
        red += weights[i] * sums[0];
        green += weights[i] * sums[1];
        blue += weights[i] * sums[2];
      }
      line[x] = 0xFF000000u | divide(red) << 16 | divide(green) << 8 | divide(blue);
    }
  }
}

// The vertical pass in 64 bits, for canvases too large for the narrow one.
void ScreenScaler::mix_rows_wide(const ComposedScreen& screen, const Plan& plan,
                                 std::span<const u8> out_rows, std::vector<u32>& out) const {
  const Rect& r = plan.rect;
  const auto source_width = static_cast<std::size_t>(screen.width);
  const std::uint64_t total = std::uint64_t{plan.x.total} * plan.y.total;
  for (int y = 0; y < r.height; ++y) {
    if (out_rows[r.y + y] == 0) continue;
    const Tap& tap = plan.y.taps[y];
    u32* line = &out[static_cast<std::size_t>(r.y + y) * canvas_.width + r.x];
    for (int x = 0; x < r.width; ++x) {
      if (plan.repeats_left[x] != 0) {
        line[x] = line[x - 1];
        continue;
      }
      std::uint64_t channel[3] = {0, 0, 0};
      const Tap& column = plan.x.taps[x];
      for (int i = 0; i < tap.count; ++i) {
        const std::uint64_t w = plan.y.weights[tap.weights + i];
        const auto row = static_cast<std::size_t>(sums_row_[tap.first + i]);
        if (column.count == 1) {  // one source column: its weight is the horizontal total
          const u32 p = screen.pixels[row * source_width + static_cast<std::size_t>(column.first)];
          for (int c = 0; c < 3; ++c) channel[c] += w * plan.x.total * (p >> (16 - 8 * c) & 0xFF);
          continue;
        }
        const u32* sums = &row_sums_[(row * r.width + x) * 3];
        for (int c = 0; c < 3; ++c) channel[c] += w * sums[c];
      }
      u32 pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        pixel |= static_cast<u32>((channel[c] + total / 2) / total) << (16 - 8 * c);
      }
      line[x] = pixel;
    }
  }
}

}  // namespace sp
