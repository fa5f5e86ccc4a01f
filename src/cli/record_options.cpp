#include "cli/record_options.h"

#include <filesystem>

namespace sp {

void add_record_options(CLI::App& app, RecordOptions& options) {
  app.add_option("--record", options.record_path,
                 "Record what the screen shows into FILE, by its extension: .png (the last "
                 "frame; with %d or %04d in the name, one image per frame), .gif (animated), "
                 ".mp4, .webm, .mkv (lossless) through an installed ffmpeg, .y4m (raw video). "
                 "Ten seconds as a GIF: --headless --frames 700 --record intro.gif SHOW")
      ->type_name("FILE");
  app.add_option("--record-scale", options.scale,
                 "The size of a recording, N from 1 to " + std::to_string(kMaxRecordScale) +
                     ": N × (320 × 240) for 4:3, N × (360 × 200) for square pixels (default 2: "
                     "640 × 480)")
      ->type_name("N");
  app.add_option("--gif-rate", options.gif_rate,
                 "half (default): every second frame, with delays of 3 or 2 hundredths that "
                 "keep the show's speed, as browsers slow down shorter delays; full: every frame")
      ->type_name("half|full");
  app.add_option("--save-keys", options.save_keys,
                 "Write the keys that reached the show, at their frames, to FILE in the --keys "
                 "syntax, to play or record the same run again with --keys \"$(cat FILE)\"")
      ->type_name("FILE");
  app.add_option("--end-hold", options.end_hold,
                 "After the program has exited, a recording goes on with the final text screen "
                 "(the end screen with the exit text) for SECONDS (default 3, 0 for none; not "
                 "after a --frames stop); so does the window without --hold when standard "
                 "output is not a terminal. The trace is the same")
      ->type_name("SECONDS")
      ->check(CLI::Validator(
          [](const std::string& in) -> std::string {
            const std::string range = "from 0 to " + std::to_string(int(kMaxEndHoldSeconds));
            std::size_t used = 0;
            double seconds = -1;
            try {
              seconds = std::stod(in, &used);
            } catch (const std::exception&) {
              used = 0;
            }
            if (used == 0 || used != in.size() ||
                !(seconds >= 0 && seconds <= kMaxEndHoldSeconds)) {
              return in + ": write a number of seconds " + range;
            }
            return "";
          },
          "", "seconds"));
}

namespace {

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::absolute(a, error).lexically_normal() ==
         std::filesystem::absolute(b, error).lexically_normal();
}

}  // namespace

RecordRequest record_request(const RecordOptions& options, const std::string& show_path) {
  RecordRequest request;
  GifRate rate = GifRate::kHalf;
  if (options.gif_rate == "full") {
    rate = GifRate::kFull;
  } else if (!options.gif_rate.empty() && options.gif_rate != "half") {
    throw RecordUsageError("--gif-rate " + options.gif_rate + ": write half or full");
  }
  if (!options.record_path.empty()) {
    RecordSettings settings;
    settings.path = options.record_path;
    settings.format = record_format(settings.path);
    settings.aspect = options.aspect;
    settings.scale = options.scale;
    settings.gif_rate = rate;
    settings.end_hold_frames = end_hold_frames(options.end_hold);
    check_record_settings(settings);
    if (!options.gif_rate.empty() && settings.format != RecordFormat::kGif) {
      throw RecordUsageError("--gif-rate applies to a .gif recording only");
    }
    if (same_file(options.record_path, show_path)) {
      throw RecordUsageError("--record " + options.record_path + ": that is the show itself");
    }
    request.record = settings;
  } else if (!options.gif_rate.empty()) {
    throw RecordUsageError("--gif-rate applies to a .gif recording only");
  }
  if (!options.save_keys.empty()) {
    if (same_file(options.save_keys, show_path)) {
      throw RecordUsageError("--save-keys " + options.save_keys + ": that is the show itself");
    }
    if (same_file(options.save_keys, options.record_path)) {
      throw RecordUsageError("--save-keys and --record name the same file");
    }
    request.save_keys = options.save_keys;
  }
  return request;
}

}  // namespace sp
