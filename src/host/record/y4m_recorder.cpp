// YUV4MPEG2: raw video, which any video tool reads.
#include "files/output_file.h"
#include "host/record/record_formats.h"
#include "host/record/recorder_base.h"
#include "host/record/ycbcr.h"
#include "pc/machine.h"

namespace sp {
namespace {

// YUV4MPEG2, 4:4:4, BT.601 studio range, at 70.086 frames per second.
class Y4mRecorder final : public RecorderBase {
 public:
  explicit Y4mRecorder(const RecordSettings& settings)
      : RecorderBase(settings),
        file_(settings.path),
        canvas_(settings),
        planes_(canvas_.size(), YCbCrPlanes::Chroma::k444) {
    const Size s = canvas_.size();
    // The header stands once, ahead of all frames. The rate is written as a fraction, which keeps
    // it exact; "Ip" means progressive and "A1:1" square pixels.
    file_.stream() << "YUV4MPEG2 W" << s.width << " H" << s.height << " F"
                   << machine::kFrameRateNumerator << ':' << machine::kFrameRateDenominator
                   << " Ip A1:1 C444\n";
  }

 private:
  void record(const VideoState& video, u32 number) override {
    const auto& pixels = canvas_.paint(video, number);
    planes_.convert(pixels, canvas_.changed_rows());
    // Each frame is this line followed directly by its planes, with no length given. At 4:4:4 that
    // is 3 bytes a pixel, so 320 × 240 takes 230,400 bytes, changed or not.
    file_.stream() << "FRAME\n";
    write_bytes(file_.stream(), planes_.bytes());
  }
  void complete() override { file_.commit(); }

  OutputFile file_;
  // Declared before planes_, which takes its size from it.
  Canvas canvas_;
  YCbCrPlanes planes_;
};

}  // namespace

std::unique_ptr<Recorder> open_y4m_recorder(const RecordSettings& settings) {
  return std::make_unique<Y4mRecorder>(settings);
}

}  // namespace sp
