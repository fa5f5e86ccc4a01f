/*
 * Opens the outputs that a run asks for, hooks them into the session and puts them in place at the
 * end. The calls come in the order constructor, attach(), the run, hold_end_screen() where it
 * applies, finish(). A signal only sets a process-wide flag; the interrupt sink reads it at a
 * frame to quit the run, and finish() reads it again to refuse the commit. With an empty request
 * the members stay unset and each method passes them by.
 */
#include "host/record/run_recording.h"

#include <signal.h>

#include <atomic>

namespace sp {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void note_interrupt(int) {
  interrupted = true;
}

}  // namespace

// Catches SIGINT and SIGTERM while it lives and ends the run at the next frame.
class RunRecording::InterruptCheck : public FrameSink {
 public:
  InterruptCheck() {
    // Cleared before the handlers go in: a signal from an earlier run must not end this one, and
    // one that arrives after sigaction() must not be lost.
    interrupted = false;
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_int_);
    ::sigaction(SIGTERM, &action, &previous_term_);
  }
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;
  ~InterruptCheck() override {
    ::sigaction(SIGINT, &previous_int_, nullptr);
    ::sigaction(SIGTERM, &previous_term_, nullptr);
  }
  void frame(Pc&, u32) override {
    if (interrupted) throw HostQuit{};
  }

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

RunRecording::RunRecording(const RecordRequest& request, u32 frame_limit, std::ostream* progress,
                           bool stop_on_interrupt) {
  if (request.empty()) return;
  if (stop_on_interrupt) interrupts_ = std::make_unique<InterruptCheck>();
  if (!request.save_keys.empty()) {
    keys_file_.emplace(request.save_keys);
    first_output_ = request.save_keys;
  }
  if (request.record) {
    recorder_ = open_recorder(*request.record);
    end_hold_frames_ = request.record->end_hold_frames;
    // When both outputs are requested, the recording's path replaces the key file's in the
    // interrupt message.
    first_output_ = request.record->path;
    if (progress != nullptr) {
      progress_ = std::make_unique<ProgressBar>(*progress, request.record->path.filename().string(),
                                                frame_limit);
    }
  }
}

RunRecording::~RunRecording() = default;

void RunRecording::attach(Session& session) {
  // The session gets plain pointers while this object keeps ownership, so it must outlive the
  // session's use of them.
  if (interrupts_) session.add_sink(interrupts_.get());
  if (keys_file_) keys_ = std::make_unique<KeyRecorder>(session.pc());
  if (recorder_) session.add_sink(recorder_.get());
  if (progress_) session.add_sink(progress_.get());
}

void RunRecording::hold_end_screen(Pc& pc) {
  if (!recorder_) return;
  const u32 first = pc.frames_presented();
  try {
    // If 500 frames were presented, numbered 0 to 499, the held ones are 500, 501 and so on.
    for (u32 i = 0; i < end_hold_frames_; ++i) recorder_->frame(pc, first + i);
  } catch (const HostQuit&) {
    // A frame that could not be written; finish() reports it.
  }
}

void RunRecording::finish() {
  if (progress_) progress_->done();
  // Tested before either output is finished, so an interrupted run commits neither the recording
  // nor the key list.
  if (interrupts_ && interrupted) {
    throw std::runtime_error("interrupted: " + first_output_.string() + " was not written");
  }
  if (recorder_) recorder_->finish();
  if (keys_) {
    keys_file_->stream() << keys_->key_list() << '\n';
    keys_file_->commit();
  }
}

}  // namespace sp
