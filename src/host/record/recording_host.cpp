#include "host/record/recording_host.h"

#include "run/key_recorder.h"

namespace sp {

RecordingHost::RecordingHost(const RecordRequest& request) {
  if (!request.save_keys.empty()) {
    keys_file_.emplace(request.save_keys);
  }
  if (request.record) {
    recorder_ = open_recorder(*request.record);
    end_hold_frames_ = request.record->end_hold_frames;
  }
}

RecordingHost::~RecordingHost() = default;

void RecordingHost::present(const Frame& frame, KeyPort& keys) {
  if (recorder_) recorder_->present(frame, keys);
}

void RecordingHost::end_run(const RunResult& result) {
  if (keys_file_) key_list_ = format_key_list(result.keys);
  if (recorder_ && result.exited()) {
    // The final text screen, which no frame presented, recorded like the frames before it.
    Frame frame{result.frames, result.screen.view()};
    struct NoKeys : KeyPort {
      void send(u8) override {}
    } no_keys;
    try {
      for (u32 i = 0; i < end_hold_frames_; ++i, ++frame.number) recorder_->present(frame, no_keys);
    } catch (const HostWriteFailed&) {
      // A frame that could not be written; finish() reports it.
    }
  }
}

void RecordingHost::finish() {
  if (recorder_) recorder_->finish();
  if (keys_file_) {
    keys_file_->stream() << key_list_ << '\n';
    keys_file_->commit();
  }
}

}  // namespace sp
