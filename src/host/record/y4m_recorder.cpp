// YUV4MPEG2: raw video, which any video tool reads.
#include "files/output_file.h"
#include "host/record/record_formats.h"
#include "host/record/recorder_base.h"
#include "pc/machine.h"

namespace sp {
namespace {

// YUV4MPEG2, 4:4:4, BT.601 studio range, at 70.086 frames per second.
class Y4mRecorder final : public RecorderBase {
 public:
  explicit Y4mRecorder(const RecordSettings& settings)
      : RecorderBase(settings), file_(settings.path), canvas_(settings) {
    const Size s = canvas_.size();
    file_.stream() << "YUV4MPEG2 W" << s.width << " H" << s.height << " F"
                   << machine::kFrameRateNumerator << ':' << machine::kFrameRateDenominator
                   << " Ip A1:1 C444\n";
  }

 private:
  // The planes keep the last frame's values: only the rows the canvas made again are converted.
  void record(const VideoState& video, u32 number) override {
    const auto& pixels = canvas_.paint(video, number);
    const std::span<const u8> rows = canvas_.changed_rows();
    const std::size_t n = pixels.size();
    const auto width = static_cast<std::size_t>(canvas_.size().width);
    planes_.resize(n * 3);
    for (std::size_t y = 0; y < rows.size(); ++y) {
      if (rows[y] != 0) convert_row(pixels, y * width, width);
    }
    file_.stream() << "FRAME\n";
    write_bytes(file_.stream(), planes_);
  }
  // A row's runs of one colour, as most of this picture is, take the conversion once.
  void convert_row(const std::vector<u32>& pixels, std::size_t first, std::size_t count) {
    const std::size_t n = pixels.size();
    u32 last = ~pixels[first];
    u8 y = 0, cb = 0, cr = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      if (pixels[i] != last) {
        last = pixels[i];
        const int r = static_cast<int>(last >> 16 & 0xFF);
        const int g = static_cast<int>(last >> 8 & 0xFF);
        const int b = static_cast<int>(last & 0xFF);
        y = static_cast<u8>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
        cb = static_cast<u8>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
        cr = static_cast<u8>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
      }
      planes_[i] = y;
      planes_[n + i] = cb;
      planes_[2 * n + i] = cr;
    }
  }
  void complete() override { file_.commit(); }

  OutputFile file_;
  Canvas canvas_;
  std::vector<u8> planes_;
};

}  // namespace

std::unique_ptr<Recorder> open_y4m_recorder(const RecordSettings& settings) {
  return std::make_unique<Y4mRecorder>(settings);
}

}  // namespace sp
