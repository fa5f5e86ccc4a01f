// PNG: the last frame as one image, or with %d or %0Nd in the name one image per frame.
#include <fstream>
#include <stdexcept>

#include "files/output_file.h"
#include "files/png_image.h"
#include "host/record/record_formats.h"
#include "host/record/recorder_base.h"

namespace sp {
namespace fs = std::filesystem;
namespace {

// The last frame as one PNG.
class PngRecorder final : public RecorderBase {
 public:
  explicit PngRecorder(const RecordSettings& settings)
      : RecorderBase(settings), file_(settings.path), canvas_(settings) {}

 private:
  void record(const VideoState& video, u32) override { last_.take(video); }
  void complete() override {
    write_bytes(file_.stream(), encode_png(canvas_.size(), canvas_.paint(last_.view(), {})));
    file_.commit();
  }
  OutputFile file_;
  Canvas canvas_;
  VideoSnapshot last_;  // composed only when needed
};

// One PNG per frame, named by the pattern; all are put in place together at the end.
class PngSequenceRecorder final : public RecorderBase {
 public:
  explicit PngSequenceRecorder(const RecordSettings& settings)
      : RecorderBase(settings), canvas_(settings) {
    const fs::path dir = settings.path.has_parent_path() ? settings.path.parent_path() : ".";
    if (!fs::is_directory(dir)) {
      throw std::runtime_error("cannot write " + settings.path.string() + ": no folder " +
                               dir.string());
    }
  }

 private:
  void record(const VideoState& video, u32 number) override {
    TemporaryPath file(sequence_file_name(path_.string(), number));
    const auto bytes = encode_png(canvas_.size(), canvas_.paint(video, number));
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
  Canvas canvas_;
  std::vector<TemporaryPath> files_;
};

}  // namespace

void check_png_name(const fs::path& path) {
  is_sequence_pattern(path.string());
}

std::unique_ptr<Recorder> open_png_recorder(const RecordSettings& settings) {
  if (is_sequence_pattern(settings.path.string())) {
    return std::make_unique<PngSequenceRecorder>(settings);
  }
  return std::make_unique<PngRecorder>(settings);
}

}  // namespace sp
