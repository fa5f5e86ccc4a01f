// What `--record`, `--save-keys` and the progress bar add to a run, for every host: opened
// after the show was accepted and before it plays, added to the Session as sinks, finished when
// it has ended. Destroyed without finish(), it leaves no file behind.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "host/output_file.h"
#include "host/record/key_recorder.h"
#include "host/record/progress.h"
#include "host/record/recorder.h"

namespace sp {

struct RecordRequest {
  std::optional<RecordSettings> record;  // --record
  std::filesystem::path save_keys;       // --save-keys; empty: none
  bool empty() const { return !record && save_keys.empty(); }
};

class RunRecording {
 public:
  // `progress` is where the bar is drawn (nullptr: no bar). --save-keys saves every key byte that
  // reaches the emulated keyboard, scheduled or live. With `stop_on_interrupt`, Ctrl+C and SIGTERM
  // end the run at the next frame and finish() fails, so that no temporary file is left (a host
  // that handles them itself passes false). Throws std::runtime_error when an output cannot be
  // opened.
  RunRecording(const RecordRequest& request, u32 frame_limit, std::ostream* progress,
               bool stop_on_interrupt = false);
  RunRecording(const RunRecording&) = delete;
  RunRecording& operator=(const RunRecording&) = delete;
  ~RunRecording();

  void attach(Session& session);

  // After the program has exited: the recording goes on with the screen it left (the end screen
  // with the exit text) for the --end-hold frames, numbered on from the last presented frame.
  // Not after a --frames stop or a host's quit; the trace knows nothing of these frames.
  void hold_end_screen(Pc& pc);

  // Writes the recording and the key list and puts them in place. Throws std::runtime_error.
  void finish();

 private:
  class InterruptCheck;
  std::unique_ptr<InterruptCheck> interrupts_;
  std::filesystem::path first_output_;
  std::unique_ptr<KeyRecorder> keys_;
  std::optional<OutputFile> keys_file_;
  std::unique_ptr<Recorder> recorder_;
  u32 end_hold_frames_ = 0;
  std::unique_ptr<ProgressBar> progress_;
};

}  // namespace sp
