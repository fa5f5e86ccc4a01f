#include "host/record/run_recording.h"

namespace sp {

RunRecording::RunRecording(const RecordRequest& request, const KeySchedule& keys, u32 frame_limit,
                           std::ostream* progress) {
  if (!request.save_keys.empty()) {
    keys_ = std::make_unique<KeyRecorder>(keys);
    keys_file_.emplace(request.save_keys);
  }
  if (request.record) {
    recorder_ = open_recorder(*request.record);
    if (progress != nullptr) {
      progress_ = std::make_unique<ProgressBar>(*progress, request.record->path.filename().string(),
                                                frame_limit);
    }
  }
}

void RunRecording::attach(Session& session) {
  if (keys_) session.add_sink(keys_.get());
  if (recorder_) session.add_sink(recorder_.get());
  if (progress_) session.add_sink(progress_.get());
}

void RunRecording::finish() {
  if (progress_) progress_->done();
  if (recorder_) recorder_->finish();
  if (keys_) {
    keys_file_->stream() << keys_->key_list() << '\n';
    keys_file_->commit();
  }
}

}  // namespace sp
