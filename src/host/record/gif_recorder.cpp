// GIF: the frames that changed, each the rectangle that changed in the colours of its frame's DAC,
// shown for as long as it lasted.
#include <algorithm>
#include <optional>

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
    GifColourTable table;
    for (int i = 0; i < 256; ++i) table[i] = dac_colour(video.dac, static_cast<u8>(i));
    // Nearest neighbour all the way, so that every pixel keeps a DAC colour; the bars of the
    // square shape take the darkest register.
    scaler_.scale_nearest(scan_out_, index_of(table), darkest_register(table), indices_);
    shown_.resize(indices_.size());
    for (std::size_t i = 0; i < indices_.size(); ++i) shown_[i] = table[indices_[i]];
    // A frame that changed nothing lengthens the one before it.
    const std::optional<Rect> changed = changed_rect();
    if (!changed) return;
    flush(number);
    hold(*changed, table);
    previous_.swap(shown_);
  }

  // The index of each of the scan-out's colour numbers: the lowest DAC register of its colour.
  std::array<u8, 256> index_of(const GifColourTable& table) const {
    std::array<u8, 256> lowest;
    for (int i = 0; i < 256; ++i) {
      lowest[i] = static_cast<u8>(i);
      for (int j = 0; j < i; ++j) {
        if (table[j] == table[i]) {
          lowest[i] = static_cast<u8>(j);
          break;
        }
      }
    }
    std::array<u8, 256> index;
    for (int n = 0; n < 256; ++n) index[n] = lowest[scan_out_.dac_register(static_cast<u8>(n))];
    return index;
  }

  static u8 darkest_register(const GifColourTable& table) {
    u8 darkest = 0;
    auto brightness = [](u32 c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    for (int i = 1; i < 256; ++i) {
      if (brightness(table[i]) < brightness(table[darkest])) darkest = static_cast<u8>(i);
    }
    return darkest;
  }

  // The rectangle of the canvas that changed since the frame before; nothing when none did.
  std::optional<Rect> changed_rect() const {
    if (previous_.empty()) return Rect{0, 0, canvas_.width, canvas_.height};
    int x0 = canvas_.width, y0 = canvas_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < canvas_.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * canvas_.width;
      for (int x = 0; x < canvas_.width; ++x) {
        if (shown_[row + x] == previous_[row + x]) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = y;
      }
    }
    if (x1 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

  // Keeps the changed rectangle of this frame until the next change says how long it shows.
  void hold(const Rect& changed, const GifColourTable& table) {
    pending_.held = true;
    pending_.rect = changed;
    pending_.table = table;
    pending_.indices.resize(static_cast<std::size_t>(changed.width) * changed.height);
    for (int y = 0; y < changed.height; ++y) {
      std::copy_n(&indices_[static_cast<std::size_t>(changed.y + y) * canvas_.width + changed.x],
                  changed.width, &pending_.indices[static_cast<std::size_t>(y) * changed.width]);
    }
  }

  // Writes the held frame, shown until frame `end`.
  void flush(u32 end) {
    if (!pending_.held) return;
    const u64 target = gif_time(end, rate_);
    u64 delay = std::max<u64>(kMinGifDelay, target > written_ ? target - written_ : 0);
    constexpr u64 kMaxDelay = 65535;
    writer_.frame(pending_.rect, pending_.indices, pending_.table,
                  static_cast<u16>(std::min(delay, kMaxDelay)));
    written_ += std::min(delay, kMaxDelay);
    delay -= std::min(delay, kMaxDelay);
    while (delay > 0) {
      // Longer than a GIF delay holds: repeat one unchanged pixel for the rest.
      const u32 colour = previous_[0];
      const u8 index = static_cast<u8>(
          std::find(pending_.table.begin(), pending_.table.end(), colour) - pending_.table.begin());
      const u8 one[1] = {index};
      const u64 part = std::min(delay, kMaxDelay);
      writer_.frame({0, 0, 1, 1}, one, pending_.table, static_cast<u16>(part));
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
  std::vector<u8> indices_;
  std::vector<u32> shown_;
  std::vector<u32> previous_;
  struct Pending {
    bool held = false;
    Rect rect;
    std::vector<u8> indices;
    GifColourTable table{};
  } pending_;
  u64 written_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> open_gif_recorder(const RecordSettings& settings) {
  return std::make_unique<GifRecorder>(settings);
}

}  // namespace sp
