// Video through an installed ffmpeg: H.264 in MP4, VP9 in WebM, lossless FFV1 in Matroska.
#include "files/output_file.h"
#include "host/record/record_formats.h"
#include "host/record/recorder_base.h"
#include "host/record/video_pipe.h"

namespace sp {
namespace {

// What ffmpeg writes: its name of the container, and the encoder's arguments.
struct VideoEncoding {
  const char* container;
  std::vector<std::string> codec;
  PipeFormat format;  // what the encoder is fed
};

// "+faststart" moves the MP4 index to the front once encoding ends, so a player can start before
// it has the whole file.
const VideoEncoding kMp4 = {"mp4",
                            {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt",
                             "yuv420p", "-movflags", "+faststart"},
                            PipeFormat::kYCbCr420};
// For VP9, "-b:v 0" makes "-crf" a constant-quality setting; with a bit rate above 0 it would only
// limit the quality.
const VideoEncoding kWebm = {"webm",
                             {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good",
                              "-cpu-used", "4", "-row-mt", "1", "-pix_fmt", "yuv420p"},
                             PipeFormat::kYCbCr420};
// Lossless: fed RGB, which it keeps.
const VideoEncoding kMkv = {"matroska", {"-c:v", "ffv1", "-level", "3"}, PipeFormat::kRgb};

// The path is looked up afresh for each recorder, so ffmpeg being absent at this point still gives
// a clear message.
std::filesystem::path installed_ffmpeg() {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) throw std::runtime_error("ffmpeg is not installed");
  return *ffmpeg;
}

class VideoRecorder final : public RecorderBase {
 public:
  VideoRecorder(const RecordSettings& settings, const VideoEncoding& encoding)
      : RecorderBase(settings),
        temporary_(settings.path),
        canvas_(settings),
        pipe_(installed_ffmpeg(), temporary_.path(), encoding.container, encoding.codec,
              canvas_.size(), encoding.format) {}

 private:
  void record(const VideoState& video, u32 number) override {
    // paint() must run before changed_rows() is read, because the marks describe the latest paint.
    const auto& pixels = canvas_.paint(video, number);
    pipe_.frame(pixels, canvas_.changed_rows());
  }
  void complete() override {
    // ffmpeg completes the file only after its input ends, so the commit has to wait. If finish()
    // throws, nothing is committed.
    pipe_.finish();
    temporary_.commit();
  }

  // The order of these members matters: pipe_ is built from the path of temporary_ and the size of
  // canvas_, and it is destroyed first, so ffmpeg has ended before temporary_ goes.
  TemporaryPath temporary_;
  Canvas canvas_;
  VideoPipe pipe_;
};

}  // namespace

std::unique_ptr<Recorder> open_mp4_recorder(const RecordSettings& settings) {
  return std::make_unique<VideoRecorder>(settings, kMp4);
}

std::unique_ptr<Recorder> open_webm_recorder(const RecordSettings& settings) {
  return std::make_unique<VideoRecorder>(settings, kWebm);
}

std::unique_ptr<Recorder> open_mkv_recorder(const RecordSettings& settings) {
  return std::make_unique<VideoRecorder>(settings, kMkv);
}

}  // namespace sp
