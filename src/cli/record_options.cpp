#include "cli/record_options.h"

#include <filesystem>

#include "cli/decimal_option.h"
#include "files/output_file.h"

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
      ->type_name("N")
      ->transform(plain_decimal());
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
      ->transform(plain_decimal(true))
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

namespace fs = std::filesystem;

// Whether writing `output` would write `other`: the same file by identity, or, where neither
// exists yet, the same path once symbolic links are followed. An existing device or FIFO is
// written in place and may be shared.
bool same_file(const std::string& output, const std::string& other) {
  if (output.empty() || other.empty()) return false;
  std::error_code error;
  const auto status = fs::status(output, error);
  if (!error && fs::exists(status) && !fs::is_regular_file(status)) return false;
  if (fs::equivalent(output, other, error)) return true;
  const fs::path a = fs::weakly_canonical(fs::absolute(output_target(output), error), error);
  const fs::path b = fs::weakly_canonical(fs::absolute(output_target(other), error), error);
  return !a.empty() && a == b;
}

}  // namespace

void check_outputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                   const std::string& show_path) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    if (same_file(path, show_path)) {
      throw RecordUsageError(option + " " + path + ": that is the show itself");
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (same_file(path, outputs[j].second)) {
        throw RecordUsageError(option + " and " + outputs[j].first + " name the same file (" +
                               path + ")");
      }
    }
  }
}

RecordRequest record_request(const RecordOptions& options) {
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
    const RecordFormat& format = record_format(settings.path);
    settings.aspect = options.aspect;
    settings.scale = options.scale;
    settings.gif_rate = rate;
    settings.end_hold_frames = end_hold_frames(options.end_hold);
    check_record_settings(settings);
    if (!options.gif_rate.empty() && format.extension != ".gif") {
      throw RecordUsageError("--gif-rate applies to a .gif recording only");
    }
    request.record = settings;
  } else if (!options.gif_rate.empty()) {
    throw RecordUsageError("--gif-rate applies to a .gif recording only");
  }
  if (!options.save_keys.empty()) {
    request.save_keys = options.save_keys;
  }
  return request;
}

}  // namespace sp
