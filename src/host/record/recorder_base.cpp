#include "host/record/recorder_base.h"

#include <stdexcept>

namespace sp {

void RecorderBase::present(const Frame& frame, KeyPort&) {
  frames_seen_ = frame.number + 1;
  try {
    record(frame.video, frame.number);
  } catch (const std::exception& e) {
    failure_ = e.what();
    throw HostQuit{};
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

const std::vector<u32>& Canvas::paint(const VideoState& video) {
  scan_out_.take(video, compose_);
  compose_screen(scan_out_, screen_);
  scaler_.scale(screen_, pixels_);
  return pixels_;
}

void write_bytes(std::ostream& out, std::span<const u8> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed");
}

}  // namespace sp
