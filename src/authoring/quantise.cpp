#include "authoring/quantise.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "authoring/show_project.h"

namespace sp::authoring {
namespace {

using u64 = std::uint64_t;

constexpr int kEntries = 256;
constexpr int kKmeansRounds = 2;

// A 6-bit colour as one number: red, green, blue of 6 bits each, red highest.
using Key = u32;

constexpr int channel(Key key, int c) {
  return int(key >> (12 - 6 * c)) & 63;
}

constexpr Key key_of(int r, int g, int b) {
  return Key(r) << 12 | Key(g) << 6 | Key(b);
}

// The picture's colours with their numbers of pixels, in the order of their keys.
struct Weighted {
  Key key = 0;
  u32 pixels = 0;
};

// The nearest of a set of palette entries to a colour, the lowest index of equals: the entries
// in order of green, searched outwards from the colour's green until green alone is farther than
// the best so far. An entry expected to be near (the colour's last one) starts the search.
class Nearest {
 public:
  void add(Key colour, int index) {
    entries_.push_back({channel(colour, 0), channel(colour, 1), channel(colour, 2), index});
  }
  bool empty() const { return entries_.empty(); }

  void prepare() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.g != b.g ? a.g < b.g : a.index < b.index;
    });
    position_.fill(-1);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      position_[std::size_t(entries_[i].index)] = int(i);
  }

  int find(Key colour, int hint = -1) const {
    const int r = channel(colour, 0);
    const int g = channel(colour, 1);
    const int b = channel(colour, 2);
    int best = std::numeric_limits<int>::max();
    int best_index = -1;
    const auto consider = [&](const Entry& e) {
      const int d = (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
      if (d < best || (d == best && e.index < best_index)) {
        best = d;
        best_index = e.index;
      }
    };
    if (hint >= 0 && position_[std::size_t(hint)] >= 0) {
      consider(entries_[std::size_t(position_[std::size_t(hint)])]);
    }
    const auto start = std::lower_bound(entries_.begin(), entries_.end(), g,
                                        [](const Entry& e, int green) { return e.g < green; });
    for (auto it = start; it != entries_.end() && (it->g - g) * (it->g - g) <= best; ++it) {
      consider(*it);
    }
    for (auto it = start; it != entries_.begin();) {
      --it;
      if ((g - it->g) * (g - it->g) > best) break;
      consider(*it);
    }
    return best_index;
  }

 private:
  struct Entry {
    int r, g, b;
    int index;
  };
  std::vector<Entry> entries_;
  std::array<int, kEntries> position_{};
};

// Sums of a set of weighted colours, for its mean and its squared error.
struct Moments {
  u64 pixels = 0;
  u64 sum[3] = {};
  u64 squares[3] = {};

  void add(const Weighted& w) {
    pixels += w.pixels;
    for (int c = 0; c < 3; ++c) {
      const u64 v = u64(channel(w.key, c));
      sum[c] += v * w.pixels;
      squares[c] += v * v * w.pixels;
    }
  }
  // The squared error of channel c about its mean, in whole numbers (rounded down).
  u64 error(int c) const { return pixels == 0 ? 0 : squares[c] - sum[c] * sum[c] / pixels; }
  u64 error() const { return error(0) + error(1) + error(2); }
  Key mean() const {
    int m[3];
    for (int c = 0; c < 3; ++c) m[c] = int((sum[c] + pixels / 2) / pixels);
    return key_of(m[0], m[1], m[2]);
  }
};

// A box of median cut: colours [begin, end) of the list.
struct Box {
  std::size_t begin = 0;
  std::size_t end = 0;
  Moments moments;
};

Box box_of(const std::vector<Weighted>& colours, std::size_t begin, std::size_t end) {
  Box box{begin, end, {}};
  for (std::size_t i = begin; i < end; ++i) box.moments.add(colours[i]);
  return box;
}

// Median cut of `colours` into at most `count` boxes; returns each box's mean.
std::vector<Key> median_cut(std::vector<Weighted> colours, int count) {
  std::vector<Box> boxes{box_of(colours, 0, colours.size())};
  while (int(boxes.size()) < count) {
    // The box of the largest error that holds more than one colour (the first of equals).
    std::size_t chosen = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      if (chosen == boxes.size() || boxes[i].moments.error() > boxes[chosen].moments.error()) {
        chosen = i;
      }
    }
    if (chosen == boxes.size()) break;
    const Box box = boxes[chosen];
    int axis = 0;
    for (int c = 1; c < 3; ++c) {
      if (box.moments.error(c) > box.moments.error(axis)) axis = c;
    }
    // Split at the value of that channel where half the box's pixels are reached: the colours up
    // to it first, each side in the order it had (a stable partition gives the same order with
    // every standard library).
    u64 at_value[64] = {};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      at_value[channel(colours[i].key, axis)] += colours[i].pixels;
    }
    int low = 0, high = 63;
    while (at_value[low] == 0) ++low;
    while (at_value[high] == 0) --high;
    int median = low;
    for (u64 seen = at_value[low]; 2 * seen < box.moments.pixels;) seen += at_value[++median];
    median = std::min(median, high - 1);  // both sides hold a colour
    const auto first = colours.begin() + std::ptrdiff_t(box.begin);
    const auto last = colours.begin() + std::ptrdiff_t(box.end);
    const auto middle = std::stable_partition(
        first, last, [&](const Weighted& w) { return channel(w.key, axis) <= median; });
    const std::size_t split = box.begin + std::size_t(middle - first);
    boxes[chosen] = box_of(colours, box.begin, split);
    boxes.push_back(box_of(colours, split, box.end));
  }
  std::vector<Key> means;
  for (const Box& box : boxes) means.push_back(box.moments.mean());
  return means;
}

// The order in which made colours fill the free entries: dark to light, so that the palette
// reads as a ramp.
u32 luminance(Key k) {
  return u32(299 * channel(k, 0) + 587 * channel(k, 1) + 114 * channel(k, 2));
}

}  // namespace

QuantisedPicture quantise(std::span<const std::array<u8, 3>> rgb, std::span<const u8> palette,
                          const KeptEntries& keep) {
  QuantisedPicture result;
  result.palette.assign(palette.begin(), palette.begin() + kEntries * 3);
  const auto shown = [&](int i) {
    const std::size_t at = std::size_t(i) * 3;
    return key_of(palette[at] & 0x3F, palette[at + 1] & 0x3F, palette[at + 2] & 0x3F);
  };
  std::vector<int> free_entries;
  Nearest usable_kept;  // kept entries that pixels may take
  for (int i = 0; i < kEntries; ++i) {
    if (!keep.kept[std::size_t(i)] && !keep.animated[std::size_t(i)]) {
      free_entries.push_back(i);
    } else if (!keep.animated[std::size_t(i)]) {
      usable_kept.add(shown(i), i);
    }
  }
  if (free_entries.empty() && usable_kept.empty()) {
    throw std::invalid_argument("every palette entry changes as the show plays");
  }
  usable_kept.prepare();

  // The picture's 6-bit colours.
  std::vector<Key> pixel_keys(rgb.size());
  std::vector<u32> histogram(std::size_t{1} << 18, 0);
  for (std::size_t p = 0; p < rgb.size(); ++p) {
    pixel_keys[p] = key_of(png_to_dac(rgb[p][0]), png_to_dac(rgb[p][1]), png_to_dac(rgb[p][2]));
    ++histogram[pixel_keys[p]];
  }
  // Each colour's entry: a kept entry that shows it exactly, else one made for it.
  std::vector<int> entry_of(histogram.size(), -1);
  std::vector<Weighted> to_make;
  for (Key k = 0; k < histogram.size(); ++k) {
    if (histogram[k] == 0) continue;
    const int near = usable_kept.empty() ? -1 : usable_kept.find(k);
    if (near >= 0 && shown(near) == k) {
      entry_of[k] = near;
    } else {
      to_make.push_back({k, histogram[k]});
    }
  }

  std::vector<Key> made;  // the colours of the free entries, in the order they take them
  result.exact = to_make.size() <= free_entries.size();
  if (result.exact) {
    for (const Weighted& w : to_make) made.push_back(w.key);
  } else if (!free_entries.empty()) {
    made = median_cut(to_make, int(free_entries.size()));
  }
  std::sort(made.begin(), made.end(), [](Key a, Key b) {
    return luminance(a) != luminance(b) ? luminance(a) < luminance(b) : a < b;
  });

  // Each colour to make takes the nearest of the made and the usable kept entries; k-means moves
  // each made colour to the mean of the colours that take it, until none moves.
  const auto nearest_of = [&]() {
    Nearest n = usable_kept;
    for (std::size_t i = 0; i < made.size(); ++i) n.add(made[i], free_entries[i]);
    n.prepare();
    return n;
  };
  std::vector<int> taken(to_make.size(), -1);
  for (int round = 0; round <= kKmeansRounds; ++round) {
    const Nearest nearest = nearest_of();
    bool moved = false;
    for (std::size_t i = 0; i < to_make.size(); ++i) {
      const int e = nearest.find(to_make[i].key, taken[i]);
      moved |= e != taken[i];
      taken[i] = e;
    }
    if (!moved || result.exact || round == kKmeansRounds) break;
    std::vector<Moments> members(kEntries);
    for (std::size_t i = 0; i < to_make.size(); ++i) {
      members[std::size_t(taken[i])].add(to_make[i]);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      const Moments& m = members[std::size_t(free_entries[i])];
      if (m.pixels > 0) made[i] = m.mean();
    }
  }
  for (std::size_t i = 0; i < to_make.size(); ++i) entry_of[to_make[i].key] = taken[i];

  for (std::size_t i = 0; i < made.size(); ++i) {
    const std::size_t at = std::size_t(free_entries[i]) * 3;
    for (int c = 0; c < 3; ++c) result.palette[at + std::size_t(c)] = u8(channel(made[i], c));
  }
  result.colours_made = int(made.size());
  result.pixels.resize(rgb.size());
  for (std::size_t p = 0; p < rgb.size(); ++p) result.pixels[p] = u8(entry_of[pixel_keys[p]]);
  return result;
}

}  // namespace sp::authoring
