#include "host/record/recording_host.h"

#include "host/key_recorder.h"

namespace sp {

RecordingHost::RecordingHost(const RecordRequest& request) {
  if (!request.save_keys.empty()) {
    keys_file_.emplace(request.save_keys);
  }
  if (request.record) {
    recorder_ = open_recorder(*request.record);
  }
}

RecordingHost::~RecordingHost() = default;

void RecordingHost::present(const Frame& frame, KeyPort& keys) {
  if (recorder_) recorder_->present(frame, keys);
}

void RecordingHost::end_run(const RunResult& result) {
  if (keys_file_) key_list_ = format_key_list(result.keys);
}

void RecordingHost::finish() {
  if (recorder_) recorder_->finish();
  if (keys_file_) {
    keys_file_->stream() << key_list_ << '\n';
    keys_file_->commit();
  }
}

}  // namespace sp
