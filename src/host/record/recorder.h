// `--record FILE`: what the screen shows, frame by frame, composed and scaled as the window shows
// it, into an image, an animated GIF or a video. The format follows the file's extension, from
// the table of formats (record_formats.cpp): a new format is one file with its recorder and one
// row there.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "run/host.h"
#include "screen/compose.h"
#include "screen/scale.h"

namespace sp {

enum class GifRate {
  kHalf,  // every second frame, delays of 3 or 2 hundredths: the show's speed
  kFull,  // every frame, 2 hundredths each (viewers slow down shorter delays): 50 frames a second
};

struct RecordSettings {
  std::filesystem::path path;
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

// A recording in progress, a host of the run. A failure to write ends the run at once
// (HostWriteFailed) and finish() reports it. Nothing is left behind unless finish() succeeds.
class Recorder : public Host {
 public:
  // Writes what is still held and puts the output in place. Throws std::runtime_error with a
  // message that names the file.
  virtual void finish() = 0;
};

// One row of the table of formats: what `--record NAME.EXTENSION` makes, and what it needs.
struct RecordFormat {
  std::string_view extension;  // lower case, with its dot
  bool needs_ffmpeg = false;   // an installed ffmpeg encodes it
  // Checks the name beyond its extension (nullptr: any name). Throws RecordUsageError.
  void (*check_name)(const std::filesystem::path& path) = nullptr;
  // Opens the output. Throws std::runtime_error when it cannot be opened.
  std::unique_ptr<Recorder> (*open)(const RecordSettings& settings) = nullptr;
};

// Every format, in the order the messages name them.
std::span<const RecordFormat> record_formats();

// The format of a file name by its extension, whatever its case; its name checked. Throws
// RecordUsageError.
const RecordFormat& record_format(const std::filesystem::path& path);

// Checks scale and format; throws RecordUsageError.
void check_record_settings(const RecordSettings& settings);

// "out-%04d.png" with frame 7 → "out-0007.png". The pattern holds exactly one %d or %0Nd.
std::string sequence_file_name(const std::string& pattern, u32 frame);
// Whether a name holds a %d or %0Nd. Throws RecordUsageError for any other '%'.
bool is_sequence_pattern(const std::string& name);

// Opens the output (a temporary file beside it; ffmpeg started for video). Throws
// RecordUsageError for bad settings, std::runtime_error when the output cannot be opened or
// ffmpeg is not installed.
std::unique_ptr<Recorder> open_recorder(const RecordSettings& settings);

}  // namespace sp
