/*
 * Gives the recorders their shared frame handling and the canvas they draw from. RecorderBase
 * wraps a format's record() and complete(): present() keeps the text of an exception and ends the
 * run, and finish() throws that text again with the path in front, without calling complete().
 * Canvas compares each composed screen with the one before and hands out marks for the changed
 * rows, so that scaling and colour conversion can skip the others.
 */
#include "host/record/recorder_base.h"

#include <algorithm>
#include <stdexcept>

namespace sp {

void RecorderBase::present(const Frame& frame, KeyPort&) {
  // Set before record(), so that 0 means no frame was ever presented, even if the first one fails.
  frames_seen_ = frame.number + 1;
  try {
    record(frame.video, frame.number);
  } catch (const std::exception& e) {
    failure_ = e.what();
    throw HostWriteFailed{};
  }
}

void RecorderBase::finish() {
  try {
    if (!failure_.empty()) throw std::runtime_error(failure_);
    if (frames_seen_ == 0) throw std::runtime_error("the run presented no frame");
    complete();
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot record " + path_.string() + ": " + e.what());
  }
}

Canvas::Canvas(const RecordSettings& settings)
    : compose_(settings.compose),
      scaler_(settings.aspect, canvas_size(settings.aspect, settings.scale)) {}

const std::vector<u32>& Canvas::paint(const VideoState& video, std::optional<u32> frame) {
  compose_.blink_visible = !frame || blink_visible_at(*frame);
  scan_out_.take(video, compose_);
  // The last screen moves to last_ for the comparison, and its old buffer is composed over. This
  // must come before compose_screen(), which overwrites screen_.
  std::swap(screen_, last_);
  compose_screen(scan_out_, screen_);
  mark_changed_screen_rows();
  if (pixels_.empty() || std::find(changed_screen_rows_.begin(), changed_screen_rows_.end(), 1) !=
                             changed_screen_rows_.end()) {
    scaler_.scale_changed(screen_, changed_screen_rows_, pixels_, changed_rows_);
  } else {
    // The marks still describe an earlier frame; left standing, they would make the caller convert
    // unchanged rows again.
    std::fill(changed_rows_.begin(), changed_rows_.end(), 0);
  }
  return pixels_;
}

// A row changed when its pixels differ from the last frame's; every row when the width did.
void Canvas::mark_changed_screen_rows() {
  const auto rows = static_cast<std::size_t>(screen_.height);
  const auto width = static_cast<std::size_t>(screen_.width);
  if (last_.width != screen_.width || last_.height != screen_.height) {
    changed_screen_rows_.assign(rows, 1);
    return;
  }
  changed_screen_rows_.resize(rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const u32* now = &screen_.pixels[y * width];
    const u32* before = &last_.pixels[y * width];
    changed_screen_rows_[y] = std::equal(now, now + width, before) ? 0 : 1;
  }
}

void argb_rows_to_rgb(std::span<const u32> pixels, int width, std::span<const u8> rows,
                      std::vector<u8>& rgb) {
  // With an unchanged size, resize() keeps the old bytes, and the skipped rows rely on that: the
  // caller must pass the same buffer for every frame.
  rgb.resize(pixels.size() * 3);
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    if (rows[y] == 0) continue;
    const u32* from = &pixels[y * w];
    u8* to = &rgb[y * w * 3];
    for (std::size_t x = 0; x < w; ++x) {
      // The casts keep the low 8 bits: 0xFF123456 gives 0x12, 0x34, 0x56, and alpha is dropped.
      to[x * 3] = static_cast<u8>(from[x] >> 16);
      to[x * 3 + 1] = static_cast<u8>(from[x] >> 8);
      to[x * 3 + 2] = static_cast<u8>(from[x]);
    }
  }
}

void write_bytes(std::ostream& out, std::span<const u8> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed");
}

}  // namespace sp
