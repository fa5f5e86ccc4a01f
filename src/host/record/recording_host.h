// The recording host: what `--record` and `--save-keys` add to a run, beside any other host.
// Opened after the show was accepted and before it plays, finished when the run has ended;
// destroyed without finish(), it leaves no file behind. Its folder: the formats (recorder.h), the
// GIF writer (gif_writer.h) and the pipe to ffmpeg for video (video_pipe.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "files/output_file.h"
#include "host/record/recorder.h"
#include "run/host.h"

namespace sp {

struct RecordRequest {
  std::optional<RecordSettings> record;  // --record
  std::filesystem::path save_keys;       // --save-keys; empty: none
  bool empty() const { return !record && save_keys.empty(); }
};

class RecordingHost : public Host {
 public:
  // Opens the outputs. --save-keys saves every key byte that reached the emulated keyboard,
  // scheduled or live. Throws std::runtime_error when an output cannot be opened.
  explicit RecordingHost(const RecordRequest& request);
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost() override;

  void present(const Frame& frame, KeyPort& keys) override;
  // After the program has exited, the recording goes on with the screen it left (the end screen
  // with the exit text) for the --end-hold frames, numbered on from the last presented frame;
  // not after a --frames stop or a host's quit. The trace knows nothing of these frames.
  void end_run(const RunResult& result) override;

  // Writes the recording and the key list and puts them in place. Throws std::runtime_error.
  void finish();

 private:
  std::optional<OutputFile> keys_file_;
  std::string key_list_;
  std::unique_ptr<Recorder> recorder_;
  u32 end_hold_frames_ = 0;
};

}  // namespace sp
