// `--record FILE`: what the screen shows, frame by frame, composed and scaled as the window shows
// it, into an image, an animated GIF or a video. The format follows the file's extension.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "run/host.h"
#include "screen/compose.h"
#include "screen/scale.h"

namespace sp {

enum class GifRate {
  kHalf,  // every second frame, delays of 3 or 2 hundredths: the show's speed
  kFull,  // every frame, 2 hundredths each (viewers slow down shorter delays): 50 frames a second
};

enum class RecordFormat { kPng, kPngSequence, kGif, kY4m, kMp4, kWebm, kMkv };

struct RecordSettings {
  std::filesystem::path path;
  RecordFormat format = RecordFormat::kPng;
  Aspect aspect = Aspect::k4by3;
  int scale =
      kDefaultRecordScale;  // the canvas at scale n: 320n × 240n (4:3), 360n × 200n (square)
  GifRate gif_rate = GifRate::kHalf;
  ComposeOptions compose;
  // Frames of the final text screen recorded after the program has exited (--end-hold).
  u32 end_hold_frames = 0;
};

// --end-hold SECONDS in frames.
u32 end_hold_frames(double seconds);

inline constexpr int kMaxRecordScale = 8;

// A command-line mistake in the recording options, with a message that names it.
class RecordUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The format of a file name by its extension (.png, with %d or %0Nd for one image per frame;
// .gif; .y4m; .mp4, .webm, .mkv). Throws RecordUsageError.
RecordFormat record_format(const std::filesystem::path& path);

// Checks scale and format; throws RecordUsageError.
void check_record_settings(const RecordSettings& settings);

// "out-%04d.png" with frame 7 → "out-0007.png". The pattern holds exactly one %d or %0Nd.
std::string sequence_file_name(const std::string& pattern, u32 frame);

// A recording in progress, a host of the run. A failure to write ends the run at once
// (HostWriteFailed) and finish() reports it. Nothing is left behind unless finish() succeeds.
class Recorder : public Host {
 public:
  // Writes what is still held and puts the output in place. Throws std::runtime_error with a
  // message that names the file.
  virtual void finish() = 0;
};

// Opens the output (a temporary file beside it; ffmpeg started for video). Throws
// RecordUsageError for bad settings, std::runtime_error when the output cannot be opened or
// ffmpeg is not installed.
std::unique_ptr<Recorder> open_recorder(const RecordSettings& settings);

}  // namespace sp
