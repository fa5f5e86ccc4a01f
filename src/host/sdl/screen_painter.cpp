#include "host/sdl/screen_painter.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace sp {
namespace {

// The row that scan lines showing memory the FrameBuffer's writes never reach point to: colour 0.
constexpr std::array<u8, kMode13Width> kColourZeroRow{};

constexpr int kTextRowBytes = machine::kTextColumns * 2;  // a character and its attribute
constexpr int kTextRowLines = kScanLines / machine::kTextRows;

// The FrameBuffer row that scan line `y` shows, or -1 (as the composed screen has it).
int frame_buffer_row(const VideoState& video, int y) {
  if (y >= video.line_compare) return (y - video.line_compare) / 2;
  return video.display_start == 0 ? y / 2 : -1;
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
  x_runs_.clear();
  if (!x_single_) return;
  for (int x = columns_.first; x < columns_.end; ++x) {
    const int source = x_.taps[x].first;
    if (!x_runs_.empty() && x_runs_.back().source == source) {
      ++x_runs_.back().count;
    } else {
      x_runs_.push_back({source, 1});
    }
  }
  x_repeat_ = x_runs_.empty() ? 0 : x_runs_.front().count;
  for (const ColumnRun& run : x_runs_) {
    if (run.count != x_repeat_) x_repeat_ = 0;
  }
}

// Whether everything has to be painted; otherwise changed_ tells the scan lines that show
// changed memory.
bool ScreenPainter::compare(const VideoState& video, const ComposeOptions& options,
                            bool blink_visible) {
  new_memory_ = true;
  if (!painted_any_ || video.mode != painted_.mode ||
      video.display_start != painted_.display_start ||
      video.line_compare != painted_.line_compare || blink_visible != blink_visible_ ||
      video.vram.size() != painted_.vram.size()) {
    return true;
  }
  const bool same_dac = std::equal(video.dac.begin(), video.dac.end(), painted_.dac.begin());
  // Palette cycles and fades change some colours: a row that shows none of them looks as before.
  std::array<bool, 256> colour_changed{};
  for (int i = 0; i < 256 && !same_dac; ++i) {
    colour_changed[i] = !std::equal(&video.dac[i * 3], &video.dac[i * 3 + 3], &painted_.dac[i * 3]);
  }
  const u8* now = video.vram.data();
  const u8* before = painted_.vram.data();
  if (video.mode != machine::kGraphicsMode) {
    new_memory_ = false;
    for (int row = 0; row < machine::kTextRows; ++row) {
      const u8* cells = now + row * kTextRowBytes;
      const bool new_text = std::memcmp(cells, before + row * kTextRowBytes, kTextRowBytes) != 0;
      bool changed = new_text;
      for (int c = 0; !same_dac && !changed && c < kTextRowBytes; c += 2) {
        const u8 attribute = cells[c + 1];
        const int background = options.blink ? (attribute >> 4) & 0x07 : attribute >> 4;
        changed = colour_changed[kAttributeRegisters[attribute & 0x0F]] ||
                  colour_changed[kAttributeRegisters[background]];
      }
      new_memory_ = new_memory_ || new_text;
      std::fill_n(changed_.begin() + row * kTextRowLines, kTextRowLines, changed);
    }
    return false;
  }
  std::array<bool, machine::kScreenHeight> row_changed{};
  for (int row = 0; row < machine::kScreenHeight; ++row) {
    const u8* pixels = now + row * kMode13Width;
    bool changed = std::memcmp(pixels, before + row * kMode13Width, kMode13Width) != 0;
    for (int x = 0; !same_dac && !changed && x < kMode13Width; ++x) {
      changed = colour_changed[pixels[x]];
    }
    row_changed[row] = changed;
  }
  for (int y = 0; y < kScanLines; ++y) {
    const int row = frame_buffer_row(video, y);
    changed_[y] = row >= 0 ? row_changed[row] : colour_changed[0];
  }
  return false;
}

void ScreenPainter::find_sources(const VideoState& video, const ComposeOptions& options,
                                 bool new_memory) {
  if (video.mode != machine::kGraphicsMode) {
    // The attribute colours' numbers change only with the text; their colours with the DAC.
    if (new_memory) compose_text_slots(video, text_, options);
    for (int i = 0; i < 16; ++i) colours_[i] = dac_colour(video.dac, kAttributeRegisters[i]);
    for (int y = 0; y < kScanLines; ++y) indices_[y] = &text_[std::size_t(y) * kTextWidth];
    return;
  }
  for (int i = 0; i < 256; ++i) colours_[i] = dac_colour(video.dac, static_cast<u8>(i));
  for (int y = 0; y < kScanLines; ++y) {
    const int row = frame_buffer_row(video, y);
    indices_[y] = row < 0 ? kColourZeroRow.data() : &video.vram[std::size_t(row) * kMode13Width];
  }
}

RowSpan ScreenPainter::paint(const VideoState& video, const ComposeOptions& options,
                             const PaintTarget& target, bool everything) {
  const bool text = video.mode != machine::kGraphicsMode;
  const int source_width = text ? kTextWidth : kMode13Width;
  const bool blink_visible = !(text && options.blink) || options.blink_visible;
  everything = everything || !(target == target_) || source_width != source_width_;
  prepare(source_width, target);
  everything = compare(video, options, blink_visible) || everything;
  if (!everything && std::none_of(changed_.begin(), changed_.end(), [](bool c) { return c; })) {
    return {};
  }
  find_sources(video, options, everything || new_memory_);

  // The picture's rows and columns inside the target.
  const Rect& p = target.picture;
  const int y0 = rows_.first;
  const int y1 = rows_.end;
  const int x0 = columns_.first;
  const int x1 = columns_.end;
  int first = y1;
  int end = y0;
  row_changed_.assign(std::size_t(std::max(y1, 0)), false);
  for (int y = y0; y < y1; ++y) {
    const ScreenScaler::Tap& tap = y_.taps[y];
    const bool changed = everything || std::any_of(changed_.begin() + tap.first,
                                                   changed_.begin() + tap.first + tap.count,
                                                   [](bool c) { return c; });
    if (!changed) continue;
    row_changed_[y] = true;
    first = std::min(first, y);
    end = y + 1;
  }
  if (x0 < x1) {
    const u8* previous = nullptr;
    for (int y = first; y < end; ++y) {
      if (!row_changed_[y]) {  // the target keeps what it shows
        previous = nullptr;
        continue;
      }
      u32* out = target.pixels + std::ptrdiff_t(p.y + y) * target.pitch + p.x;
      // Rows that show one source row alone are alike (a mode 13h pixel row is 3.6 rows of
      // the default window): the first is painted, the others copied.
      const u8* alone = single_source(y);
      if (alone != nullptr && alone == previous) {
        std::memcpy(out + x0, out - target.pitch + x0, sizeof(u32) * std::size_t(x1 - x0));
        continue;
      }
      previous = alone;
      paint_row(y, out, x0, x1);
    }
  }
  if (video.vram.data() != painted_.vram.data())
    painted_.take(video);  // not when painting it again
  painted_any_ = true;
  blink_visible_ = blink_visible;
  if (first >= end) return {};
  return {p.y + first, p.y + end};
}

// The one source row that output row `y` shows, or nothing when it mixes several.
const u8* ScreenPainter::single_source(int y) const {
  const ScreenScaler::Tap& tap = y_.taps[y];
  for (int i = 1; i < tap.count; ++i) {
    if (indices_[tap.first + i] != indices_[tap.first]) return nullptr;
  }
  return indices_[tap.first];
}

// Output row `y`, columns [from, to): each pixel the weighted mean of the source pixels under
// it, rounded once, as the scaler computes it.
void ScreenPainter::paint_row(int y, u32* out, int from, int to) {
  const auto colour = [this](int line, int x) -> u32 { return colours_[indices_[line][x]]; };
  const auto source = [this](int line) { return indices_[line]; };
  const ScreenScaler::Tap& tap = y_.taps[y];
  const u32* weights = &y_.weights[tap.weights];
  // The scan lines of the row that show one source row (the two of a mode 13h pixel row) are
  // one source with their weights added.
  bool one_source = true;
  for (int i = 1; i < tap.count; ++i) {
    one_source = one_source && source(tap.first + i) == source(tap.first);
  }
  const auto fill_runs = [&](auto colour_of) {
    u32* at = out + from;
    // Whole multiples, the default window's three pixels for one, in stores of known count.
    const auto repeat = [&](auto times) {
      for (const ColumnRun& run : x_runs_) {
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
        for (const ColumnRun& run : x_runs_) at = std::fill_n(at, run.count, colour_of(run.source));
    }
  };

  if (one_source && x_single_) {
    fill_runs([&](int sx) { return colour(tap.first, sx); });
    return;
  }
  const int sx0 = x_.taps[from].first;
  const int sx1 = x_.taps[to - 1].first + x_.taps[to - 1].count;
  if (x_single_) {
    const u32 half = y_.total / 2;
    for (int sx = sx0; sx < sx1; ++sx) {
      const u32 top = colour(tap.first, sx);
      bool alike = true;
      for (int i = 1; i < tap.count; ++i) alike = alike && colour(tap.first + i, sx) == top;
      if (alike) {  // the mean of one colour is that colour
        blend_[sx] = top;
        continue;
      }
      u32 red = half, green = half, blue = half;
      for (int i = 0; i < tap.count; ++i) {
        const u32 c = colour(tap.first + i, sx);
        red += weights[i] * (c >> 16 & 0xFF);
        green += weights[i] * (c >> 8 & 0xFF);
        blue += weights[i] * (c & 0xFF);
      }
      blend_[sx] = pack(by_y_(red), by_y_(green), by_y_(blue));
    }
    fill_runs([&](int sx) { return blend_[sx]; });
    return;
  }
  if (one_source) {
    // Its colours times the vertical total, divided by it again: only the horizontal weights.
    const u32 half = x_.total / 2;
    for (int x = from; x < to; ++x) {
      const ScreenScaler::Tap& column = x_.taps[x];
      const u32 left = colour(tap.first, column.first);
      bool alike = true;
      for (int i = 1; i < column.count; ++i) {
        alike = alike && colour(tap.first, column.first + i) == left;
      }
      if (alike) {
        out[x] = left;
        continue;
      }
      u32 red = half, green = half, blue = half;
      for (int i = 0; i < column.count; ++i) {
        const u32 w = x_.weights[column.weights + i];
        const u32 c = colour(tap.first, column.first + i);
        red += w * (c >> 16 & 0xFF);
        green += w * (c >> 8 & 0xFF);
        blue += w * (c & 0xFF);
      }
      out[x] = pack(by_x_(red), by_x_(green), by_x_(blue));
    }
    return;
  }
  // Rows and columns mixed: the vertical sums unrounded, then the horizontal weights.
  for (int sx = sx0; sx < sx1; ++sx) {
    const u32 top = colour(tap.first, sx);
    bool alike = true;
    for (int i = 1; i < tap.count; ++i) alike = alike && colour(tap.first + i, sx) == top;
    blend_[sx] = alike ? top : 0;  // 0 (no alpha): the column mixes colours
    if (alike) continue;
    std::uint64_t* sums = &sums_[std::size_t(sx) * 3];
    sums[0] = sums[1] = sums[2] = 0;
    for (int i = 0; i < tap.count; ++i) {
      const u32 c = colour(tap.first + i, sx);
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
