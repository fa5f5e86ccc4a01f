// GIF: the frames that changed, each the rectangle whose colours changed, shown for as long as it
// lasted; the pixels in it that kept their colour are transparent or their own colour, as codes
// shorter.
#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <vector>

#include "files/output_file.h"
#include "host/record/gif_writer.h"
#include "host/record/record_formats.h"
#include "host/record/recorder_base.h"
#include "pc/machine.h"

namespace sp {
namespace {

using u64 = std::uint64_t;

// The shortest delay that viewers play as written: browsers and ffmpeg play 0 and 1 hundredth
// as 10.
constexpr u64 kMinGifDelay = 2;

// Where frame `frame` starts in the GIF, in hundredths of a second from the run's start; the
// delays are the differences. At half rate the show's own time at 70.086 frames per second,
// rounded, so that the sum of the delays follows the true length; at full rate, where a frame
// lasts less than the shortest delay, each frame gets that delay.
u64 gif_time(u64 frame, GifRate rate) {
  if (rate == GifRate::kFull) return frame * kMinGifDelay;
  constexpr u64 kNumerator = machine::kFrameRateNumerator;
  constexpr u64 kDenominator = machine::kFrameRateDenominator;
  return (frame * 200 * kDenominator + kNumerator) / (2 * kNumerator);
}

// The table of a frame: the colours its pixels need at their indices, padded to a power of two,
// and the index that leaves a pixel as it was, if any.
struct FrameTable {
  std::vector<u32> colours;
  std::optional<u8> transparent;
};

class GifRecorder final : public RecorderBase {
 public:
  explicit GifRecorder(const RecordSettings& settings)
      : RecorderBase(settings),
        file_(settings.path),
        canvas_(canvas_size(settings.aspect, settings.scale)),
        scaler_(settings.aspect, canvas_),
        compose_(settings.compose),
        rate_(settings.gif_rate),
        step_(settings.gif_rate == GifRate::kHalf ? 2 : 1),
        writer_(file_.stream(), canvas_) {}

 private:
  void record(const VideoState& video, u32 number) override {
    if (number % step_ != 0) return;
    compose_.blink_visible = blink_visible_at(number);  // with blinking on
    scan_out_.take(video, compose_);
    for (int i = 0; i < 256; ++i) dac_[i] = dac_colour(video.dac, static_cast<u8>(i));
    // Nearest neighbour all the way, so that every pixel keeps a DAC colour; the bars of the
    // square shape take the darkest register. Each pixel holds the lowest register of its
    // colour, so that one colour is one register.
    scaler_.scale_nearest(scan_out_, index_of(), darkest_register(), registers_);
    // A frame that changed nothing lengthens the one before it.
    const std::optional<Rect> changed = changed_rect();
    if (!changed) return;
    flush(number);
    hold(*changed);
  }

  // The index of each of the scan-out's colour numbers: the lowest DAC register of its colour.
  std::array<u8, 256> index_of() const {
    std::array<u8, 256> lowest;
    for (int i = 0; i < 256; ++i) {
      lowest[i] = static_cast<u8>(i);
      for (int j = 0; j < i; ++j) {
        if (dac_[j] == dac_[i]) {
          lowest[i] = static_cast<u8>(j);
          break;
        }
      }
    }
    std::array<u8, 256> index;
    for (int n = 0; n < 256; ++n) index[n] = lowest[scan_out_.dac_register(static_cast<u8>(n))];
    return index;
  }

  u8 darkest_register() const {
    u8 darkest = 0;
    auto brightness = [](u32 c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    for (int i = 1; i < 256; ++i) {
      if (brightness(dac_[i]) < brightness(dac_[darkest])) darkest = static_cast<u8>(i);
    }
    return darkest;
  }

  // The rectangle of the canvas whose colours changed since the frame before (a palette change
  // changes the pixels of its registers), nothing when none did; on the way, the registers of the
  // pixels that changed (needed_) and of those that did not (kept_), and how many changed.
  std::optional<Rect> changed_rect() {
    needed_.fill(false);
    kept_.fill(false);
    changed_pixels_ = 0;
    if (shown_.empty()) {
      for (const u8 reg : registers_) needed_[reg] = true;
      changed_pixels_ = registers_.size();
      return Rect{0, 0, canvas_.width, canvas_.height};
    }
    int x0 = canvas_.width, y0 = canvas_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < canvas_.height; ++y) {
      const u8* regs = &registers_[static_cast<std::size_t>(y) * canvas_.width];
      const u32* shown = &shown_[static_cast<std::size_t>(y) * canvas_.width];
      int left = canvas_.width, right = -1;
      for (int x = 0; x < canvas_.width; ++x) {
        const u8 reg = regs[x];
        if (dac_[reg] == shown[x]) {
          kept_[reg] = true;
          continue;
        }
        needed_[reg] = true;
        ++changed_pixels_;
        left = std::min(left, x);
        right = x;
      }
      if (right < 0) continue;
      x0 = std::min(x0, left);
      x1 = std::max(x1, right);
      y0 = std::min(y0, y);
      y1 = y;
    }
    if (x1 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

  // Encodes the changed rectangle of this frame and keeps it until the next change says how long
  // it shows. Only the pixels whose colour changed need their colour: the others may be the
  // transparent index or, where the table holds it, their own colour, whichever the LZW code
  // continues further. The colours come from the global table where it holds them all and a table
  // of their own would not save more than it costs, else from a table of just these colours,
  // whose fewer bits per index make the codes shorter; its free places take colours of the
  // unchanged pixels, for the choice.
  void hold(const Rect& rect) {
    const bool first = shown_.empty();
    if (first) shown_.assign(registers_.size(), 0);
    const std::array<bool, 256>& needed = needed_;
    const std::array<bool, 256>& kept = kept_;
    const bool unchanged = changed_pixels_ < static_cast<std::size_t>(rect.width) * rect.height;
    const int count = static_cast<int>(std::count(needed.begin(), needed.end(), true));
    // With all 256 colours changing somewhere, the unchanged pixels keep their own colour.
    const bool transparent = unchanged && count < 256;
    std::array<int, 256> index;
    index.fill(-1);
    choose_table(needed, kept, count, transparent, static_cast<u64>(rect.width) * rect.height,
                 index);

    pending_.held = true;
    pending_.rect = rect;
    const std::size_t area = static_cast<std::size_t>(rect.width) * rect.height;
    pending_.indices.resize(area);
    pending_.others.resize(area);
    const u8 clear = pending_.table.transparent.value_or(0);
    for (int y = 0; y < rect.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(rect.y + y) * canvas_.width + rect.x;
      u8* out = &pending_.indices[static_cast<std::size_t>(y) * rect.width];
      u8* other = &pending_.others[static_cast<std::size_t>(y) * rect.width];
      // The index written to the left (none at a row's start, so that rows alike are coded
      // alike): an unchanged pixel of its colour prefers it, which keeps a run going.
      int left = -1;
      for (int x = 0; x < rect.width; ++x) {
        const u8 reg = registers_[row + x];
        const u32 colour = dac_[reg];
        if (first || colour != shown_[row + x] || !transparent) {
          out[x] = other[x] = static_cast<u8>(index[reg]);
          shown_[row + x] = colour;
        } else if (index[reg] >= 0 && left == index[reg]) {
          out[x] = static_cast<u8>(index[reg]);
          other[x] = clear;
        } else {
          out[x] = clear;
          other[x] = index[reg] >= 0 ? static_cast<u8>(index[reg]) : clear;
        }
        left = out[x];
      }
    }
  }

  // The table of the held frame, into pending_.table, and the index of each needed register and
  // of the kept ones that it holds (-1 for the others).
  void choose_table(const std::array<bool, 256>& needed, const std::array<bool, 256>& kept,
                    int count, bool transparent, u64 pixels, std::array<int, 256>& index) {
    const int slots = count + (transparent ? 1 : 0);
    const std::size_t own_size = std::bit_ceil(static_cast<std::size_t>(std::max(slots, 2)));
    const std::span<const u32> global = writer_.global_table();
    if (!global.empty() && (!transparent || global_colours_ < global.size())) {
      bool held = true;
      for (int reg = 0; reg < 256 && held; ++reg) {
        if (!needed[reg] && !kept[reg]) continue;
        const auto at = std::find(global.begin(), global.begin() + global_colours_, dac_[reg]);
        held = at != global.begin() + global_colours_ || !needed[reg];
        if (at != global.begin() + global_colours_)
          index[reg] = static_cast<int>(at - global.begin());
      }
      // A table of its own costs 3 bytes a colour and saves about a bit per index less, on
      // codes of a few pixels each.
      const int saved_bits = std::countr_zero(global.size()) - std::countr_zero(own_size);
      if (held && (saved_bits <= 0 || pixels * saved_bits / 32 < 3 * own_size)) {
        pending_.table.colours.assign(global.begin(), global.end());
        pending_.table.transparent =
            transparent ? std::optional<u8>(static_cast<u8>(global_colours_)) : std::nullopt;
        return;
      }
      index.fill(-1);
    }
    if (global.empty()) {
      first_table(index);
      return;
    }
    pending_.table.colours.assign(own_size, 0);
    int next = 0;
    for (int reg = 0; reg < 256; ++reg) {
      if (!needed[reg]) continue;
      index[reg] = next;
      pending_.table.colours[next++] = dac_[reg];
    }
    pending_.table.transparent =
        transparent ? std::optional<u8>(static_cast<u8>(next++)) : std::nullopt;
    for (int reg = 0; reg < 256 && next < static_cast<int>(own_size); ++reg) {
      if (!kept[reg] || needed[reg]) continue;
      index[reg] = next;
      pending_.table.colours[next++] = dac_[reg];
    }
  }

  // The first frame's table, which becomes the global one: every colour of its DAC, so that later
  // frames in these colours need no table of their own, and a free index for transparency.
  void first_table(std::array<int, 256>& index) {
    std::vector<u32>& colours = pending_.table.colours;
    colours.clear();
    for (int reg = 0; reg < 256; ++reg) {
      if (std::find(colours.begin(), colours.end(), dac_[reg]) == colours.end()) {
        colours.push_back(dac_[reg]);
      }
    }
    for (int reg = 0; reg < 256; ++reg) {
      index[reg] =
          static_cast<int>(std::find(colours.begin(), colours.end(), dac_[reg]) - colours.begin());
    }
    global_colours_ = colours.size();
    const std::size_t size = std::bit_ceil(std::min<std::size_t>(256, colours.size() + 1));
    colours.resize(std::max<std::size_t>(size, 2), 0);
    pending_.table.transparent = std::nullopt;
  }

  // Writes the held frame, shown until frame `end`.
  void flush(u32 end) {
    if (!pending_.held) return;
    const u64 target = gif_time(end, rate_);
    u64 delay = std::max<u64>(kMinGifDelay, target > written_ ? target - written_ : 0);
    constexpr u64 kMaxDelay = 65535;
    writer_.frame(pending_.rect, pending_.indices, pending_.others, pending_.table.colours,
                  pending_.table.transparent, static_cast<u16>(std::min(delay, kMaxDelay)));
    written_ += std::min(delay, kMaxDelay);
    delay -= std::min(delay, kMaxDelay);
    while (delay > 0) {
      // Longer than a GIF delay holds: one transparent pixel for the rest.
      static constexpr u32 kClear[2] = {0, 0};
      static constexpr u8 kOne[1] = {0};
      const u64 part = std::min(delay, kMaxDelay);
      writer_.frame({0, 0, 1, 1}, kOne, kClear, u8{0}, static_cast<u16>(part));
      written_ += part;
      delay -= part;
    }
    pending_.held = false;
  }

  void complete() override {
    flush(frames_seen_);
    writer_.close();
    file_.commit();
  }

  OutputFile file_;
  Size canvas_;
  ScreenScaler scaler_;
  ComposeOptions compose_;
  GifRate rate_;
  u32 step_ = 2;
  GifWriter writer_;
  ScanOut scan_out_;
  GifColourTable dac_{};            // this frame's colour of each DAC register
  std::vector<u8> registers_;       // this frame's pixels: the lowest register of their colour
  std::vector<u32> shown_;          // what the GIF shows after the frames written and held
  std::array<bool, 256> needed_{};  // the registers of the pixels that changed
  std::array<bool, 256> kept_{};    // and of those that did not, anywhere on the canvas
  std::size_t changed_pixels_ = 0;
  std::size_t global_colours_ = 0;  // the colours of the global table; the rest are free
  struct Pending {
    bool held = false;
    Rect rect;
    std::vector<u8> indices;
    std::vector<u8> others;  // where a pixel may take another index
    FrameTable table;
  } pending_;
  u64 written_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> open_gif_recorder(const RecordSettings& settings) {
  return std::make_unique<GifRecorder>(settings);
}

}  // namespace sp
