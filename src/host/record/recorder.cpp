#include "host/record/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>

#include "files/output_file.h"
#include "files/png_image.h"
#include "host/record/gif_writer.h"
#include "host/record/video_pipe.h"
#include "pc/machine.h"

namespace sp {
namespace fs = std::filesystem;
using u64 = std::uint64_t;

namespace {

// The position of the one %d or %0Nd in a name and its length; throws for any other '%'.
struct Directive {
  std::size_t at = std::string::npos;
  std::size_t length = 0;
  int width = 0;
};

Directive find_directive(const std::string& name) {
  Directive found;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    std::size_t j = i + 1;
    int width = 0;
    if (j < name.size() && name[j] == '0') {
      ++j;
      while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100) {
        width = width * 10 + (name[j++] - '0');
      }
      if (width == 0 || width > 9) j = name.size();  // not a valid width
    }
    if (j >= name.size() || name[j] != 'd') {
      throw RecordUsageError("--record: " + name +
                             ": '%' must begin %d or %0Nd (N from 1 to 9), the frame number");
    }
    if (found.at != std::string::npos) {
      throw RecordUsageError("--record: " + name + ": only one %d may stand in the name");
    }
    found = {i, j + 1 - i, width};
    i = j;
  }
  return found;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

RecordFormat record_format(const fs::path& path) {
  const std::string extension = lower(path.extension().string());
  if (extension == ".png") {
    return find_directive(path.string()).at == std::string::npos ? RecordFormat::kPng
                                                                 : RecordFormat::kPngSequence;
  }
  if (extension == ".gif") return RecordFormat::kGif;
  if (extension == ".y4m") return RecordFormat::kY4m;
  if (extension == ".mp4") return RecordFormat::kMp4;
  if (extension == ".webm") return RecordFormat::kWebm;
  if (extension == ".mkv") return RecordFormat::kMkv;
  throw RecordUsageError("--record: " + path.string() + ": unknown format '" + extension +
                         "'; name a .png, .gif, .y4m, .mp4, .webm or .mkv file");
}

void check_record_settings(const RecordSettings& settings) {
  if (settings.scale < 1 || settings.scale > kMaxRecordScale) {
    throw RecordUsageError("--record-scale: " + std::to_string(settings.scale) +
                           ": write a number from 1 to " + std::to_string(kMaxRecordScale));
  }
  if (settings.format != record_format(settings.path)) {
    throw RecordUsageError("--record: " + settings.path.string() + ": the format does not match");
  }
}

u32 end_hold_frames(double seconds) {
  return static_cast<u32>(
      std::lround(std::clamp(seconds, 0.0, kMaxEndHoldSeconds) * machine::kFramesPerSecond));
}

std::string sequence_file_name(const std::string& pattern, u32 frame) {
  const Directive d = find_directive(pattern);
  if (d.at == std::string::npos) return pattern;
  char number[16];
  std::snprintf(number, sizeof number, "%0*u", d.width, frame);
  return pattern.substr(0, d.at) + number + pattern.substr(d.at + d.length);
}

namespace {

// Composes a frame and scales it into the canvas, as the window shows it. With blinking on,
// characters with attribute bit 7 are shown in the blink phase of frame `frame`, or in the
// visible phase for a frame that stands alone (nothing).
class Painter {
 public:
  explicit Painter(const RecordSettings& settings)
      : compose_(settings.compose),
        scaler_(settings.aspect, canvas_size(settings.aspect, settings.scale)) {}
  Size size() const { return scaler_.canvas(); }
  const std::vector<u32>& paint(const VideoState& video, std::optional<u32> frame) {
    compose_.blink_visible = !frame || blink_visible_at(*frame);
    compose_screen(video, screen_, compose_);
    scaler_.scale(screen_, canvas_);
    return canvas_;
  }

 private:
  ComposeOptions compose_;
  ScreenScaler scaler_;
  ComposedScreen screen_;
  std::vector<u32> canvas_;
};

// What every format shares: a failure inside a frame ends the run and is reported by finish().
class RecorderBase : public Recorder {
 public:
  explicit RecorderBase(const RecordSettings& settings) : path_(settings.path) {}

  void present(const Frame& frame, KeyPort&) final {
    frames_seen_ = frame.number + 1;
    try {
      record(frame.video, frame.number);
    } catch (const std::exception& e) {
      failure_ = e.what();
      throw HostWriteFailed{};
    }
  }

  void finish() final {
    try {
      if (!failure_.empty()) throw std::runtime_error(failure_);
      if (frames_seen_ == 0) throw std::runtime_error("the run presented no frame");
      complete();
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot record " + path_.string() + ": " + e.what());
    }
  }

 protected:
  virtual void record(const VideoState& video, u32 number) = 0;
  virtual void complete() = 0;
  fs::path path_;
  u32 frames_seen_ = 0;

 private:
  std::string failure_;
};

void write_bytes(std::ostream& out, std::span<const u8> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed");
}

// The last frame as one PNG.
class PngRecorder final : public RecorderBase {
 public:
  explicit PngRecorder(const RecordSettings& settings)
      : RecorderBase(settings), file_(settings.path), painter_(settings) {}

 private:
  void record(const VideoState& video, u32) override { last_.take(video); }
  void complete() override {
    write_bytes(file_.stream(), encode_png(painter_.size(), painter_.paint(last_.view(), {})));
    file_.commit();
  }
  OutputFile file_;
  Painter painter_;
  VideoSnapshot last_;  // composed only when needed
};

// One PNG per frame, named by the pattern; all are put in place together at the end.
class PngSequenceRecorder final : public RecorderBase {
 public:
  explicit PngSequenceRecorder(const RecordSettings& settings)
      : RecorderBase(settings), painter_(settings) {
    const fs::path dir = settings.path.has_parent_path() ? settings.path.parent_path() : ".";
    if (!fs::is_directory(dir)) {
      throw std::runtime_error("cannot write " + settings.path.string() + ": no folder " +
                               dir.string());
    }
  }

 private:
  void record(const VideoState& video, u32 number) override {
    TemporaryPath file(sequence_file_name(path_.string(), number));
    const auto bytes = encode_png(painter_.size(), painter_.paint(video, number));
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.path().string());
    write_bytes(out, bytes);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.path().string());
    files_.push_back(std::move(file));
  }
  void complete() override {
    for (TemporaryPath& file : files_) file.commit();
  }
  Painter painter_;
  std::vector<TemporaryPath> files_;
};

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
    compose_screen(video, screen_, compose_);
    GifColourTable table;
    for (int i = 0; i < 256; ++i) table[i] = dac_colour(video.dac, static_cast<u8>(i));
    index_screen(table);
    // Nearest neighbour all the way, so that every pixel keeps a DAC colour; the bars of the
    // square shape take the darkest register.
    scaler_.scale_nearest(source_, screen_.width, screen_.height, darkest_register(table),
                          indices_);
    shown_.resize(indices_.size());
    for (std::size_t i = 0; i < indices_.size(); ++i) shown_[i] = table[indices_[i]];
    // A frame that changed nothing lengthens the one before it.
    const std::optional<Rect> changed = changed_rect();
    if (!changed) return;
    flush(number);
    hold(*changed, table);
    previous_.swap(shown_);
  }

  // Every composed colour is a DAC register's: back to the lowest register of that colour.
  void index_screen(const GifColourTable& table) {
    std::array<std::pair<u32, u8>, 256> by_colour;
    for (int i = 0; i < 256; ++i) by_colour[i] = {table[i], static_cast<u8>(i)};
    std::sort(by_colour.begin(), by_colour.end());
    source_.resize(screen_.pixels.size());
    u32 last_colour = 0;
    u8 last_index = 0;
    bool have_last = false;
    for (std::size_t i = 0; i < screen_.pixels.size(); ++i) {
      const u32 c = screen_.pixels[i];
      if (!have_last || c != last_colour) {
        const auto at =
            std::lower_bound(by_colour.begin(), by_colour.end(), std::pair<u32, u8>{c, 0});
        last_colour = c;
        last_index = at != by_colour.end() && at->first == c ? at->second : 0;
        have_last = true;
      }
      source_[i] = last_index;
    }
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
  ComposedScreen screen_;
  std::vector<u8> source_;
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

// YUV4MPEG2, 4:4:4, BT.601 studio range, at 70.086 frames per second.
class Y4mRecorder final : public RecorderBase {
 public:
  explicit Y4mRecorder(const RecordSettings& settings)
      : RecorderBase(settings), file_(settings.path), painter_(settings) {
    const Size s = painter_.size();
    file_.stream() << "YUV4MPEG2 W" << s.width << " H" << s.height << " F"
                   << machine::kFrameRateNumerator << ':' << machine::kFrameRateDenominator
                   << " Ip A1:1 C444\n";
  }

 private:
  void record(const VideoState& video, u32 number) override {
    const auto& pixels = painter_.paint(video, number);
    const std::size_t n = pixels.size();
    planes_.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
      const int r = static_cast<int>(pixels[i] >> 16 & 0xFF);
      const int g = static_cast<int>(pixels[i] >> 8 & 0xFF);
      const int b = static_cast<int>(pixels[i] & 0xFF);
      planes_[i] = static_cast<u8>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
      planes_[n + i] = static_cast<u8>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
      planes_[2 * n + i] = static_cast<u8>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
    }
    file_.stream() << "FRAME\n";
    write_bytes(file_.stream(), planes_);
  }
  void complete() override { file_.commit(); }

  OutputFile file_;
  Painter painter_;
  std::vector<u8> planes_;
};

fs::path ffmpeg_or_fail(const fs::path& target) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) {
    throw std::runtime_error("cannot record " + target.string() +
                             ": ffmpeg is not installed (on Debian: apt-get install ffmpeg); "
                             ".gif, .png and .y4m need no ffmpeg");
  }
  return *ffmpeg;
}

class VideoRecorder final : public RecorderBase {
 public:
  VideoRecorder(const RecordSettings& settings, const std::string& container)
      : RecorderBase(settings),
        temporary_(settings.path),
        painter_(settings),
        pipe_(ffmpeg_or_fail(settings.path), temporary_.path(), container, painter_.size()) {}

 private:
  void record(const VideoState& video, u32 number) override {
    pipe_.frame(painter_.paint(video, number));
  }
  void complete() override {
    pipe_.finish();
    temporary_.commit();
  }

  TemporaryPath temporary_;
  Painter painter_;
  VideoPipe pipe_;
};

}  // namespace

std::unique_ptr<Recorder> open_recorder(const RecordSettings& settings) {
  check_record_settings(settings);
  switch (settings.format) {
    case RecordFormat::kPng:
      return std::make_unique<PngRecorder>(settings);
    case RecordFormat::kPngSequence:
      return std::make_unique<PngSequenceRecorder>(settings);
    case RecordFormat::kGif:
      return std::make_unique<GifRecorder>(settings);
    case RecordFormat::kY4m:
      return std::make_unique<Y4mRecorder>(settings);
    case RecordFormat::kMp4:
      return std::make_unique<VideoRecorder>(settings, "mp4");
    case RecordFormat::kWebm:
      return std::make_unique<VideoRecorder>(settings, "webm");
    case RecordFormat::kMkv:
      return std::make_unique<VideoRecorder>(settings, "matroska");
  }
  throw RecordUsageError("--record: unknown format");
}

}  // namespace sp
