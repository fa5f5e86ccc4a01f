/*
 * Fills a RecordOptions from the command line and turns it into a checked request for the
 * recorder. CLI11 sets the fields while it parses; record_request() then builds the request from
 * them and refuses a GIF rate that has no GIF to apply to, while check_outputs() compares the
 * paths a run would write. Both refuse by throwing RecordUsageError.
 */
#include "cli/record_options.h"

#include <filesystem>

#include "cli/option_values.h"
#include "files/output_file.h"

namespace sp {

namespace {

const std::vector<Choice<GifRate>> kGifRates = {
    {"half", GifRate::kHalf,
     "every second frame, with delays of 3 or 2 hundredths that keep the show's speed (35 "
     "frames a second) in every common viewer (default)"},
    {"full", GifRate::kFull,
     "every frame, each shown for 2 hundredths, the shortest delay that viewers play as written "
     "(browsers and ffmpeg show 1 hundredth as 10): 50 frames a second, so the GIF plays 1.4 "
     "times as long as the show, its --end-hold too"},
};

}  // namespace

// CLI11 writes through references into `options` while it parses, so the struct has to outlive the
// parsing. Aspect and blink are not registered here; the caller sets them before record_request().
void add_record_options(CLI::App& app, RecordOptions& options) {
  app.add_option("--record", options.record_path,
                 "Record what the screen shows into FILE, by its extension: .png (the last "
                 "frame; with %d or %04d in the name, one image per frame), .gif (animated), "
                 ".mp4, .webm, .mkv (lossless) through an installed ffmpeg, .y4m (raw video). "
                 "Ten seconds as a GIF: --headless --frames 700 --record intro.gif SHOW")
      ->type_name("FILE")
      ->check(not_empty("a file name; its extension chooses the format"));
  // transform() rather than check(), because the validator rewrites the text: "02" has to reach
  // CLI11 as "2".
  app.add_option("--record-scale", options.scale,
                 "The size of a recording, N from 1 to " + std::to_string(kMaxRecordScale) +
                     ": N × (320 × 240) for 4:3, N × (360 × 200) for square pixels (default 2: "
                     "640 × 480)")
      ->type_name("N")
      ->transform(whole_number(1, kMaxRecordScale));
  // The value alone cannot show that the option was given, since "--gif-rate half" equals the
  // default; each() runs only for a given value and sets the mark that record_request() tests.
  add_choice(app, "--gif-rate", options.gif_rate, kGifRates, "The frames of a .gif recording")
      ->each([&options](const std::string&) { options.gif_rate_given = true; });
  app.add_option("--save-keys", options.save_keys,
                 "Write the keys that reached the show, at their frames, to FILE in the --keys "
                 "syntax, to play or record the same run again with --keys \"$(cat FILE)\"")
      ->type_name("FILE")
      ->check(not_empty("a file name"));
  app.add_option("--end-hold", options.end_hold,
                 "After the program has exited, a recording goes on with the final text screen "
                 "(the end screen with the exit text) for SECONDS (default 3, 0 for none; not "
                 "after a --frames stop); so does the window without --hold when standard "
                 "output is not a terminal. The trace is the same")
      ->type_name("SECONDS")
      ->transform(seconds(kMaxEndHoldSeconds));
}

namespace {

namespace fs = std::filesystem;

// Whether writing `output` would write `other`: the same file by identity, or, where neither
// exists yet, the same path once symbolic links are followed. An existing device or FIFO is
// written in place and may be shared.
bool same_file(const std::string& output, const std::string& other) {
  // An empty path is an output not asked for, or the built-in show, and clashes with nothing.
  if (output.empty() || other.empty()) return false;
  std::error_code error;
  // status() follows symbolic links, so a link to a device counts as the device.
  const auto status = fs::status(output, error);
  if (!error && fs::exists(status) && !fs::is_regular_file(status)) return false;
  // With an error code, equivalent() returns false instead of throwing when a file is missing, and
  // the comparison of paths below decides.
  if (fs::equivalent(output, other, error)) return true;
  // weakly_canonical() resolves the part of a path that exists and normalizes the rest, so
  // "run.gif" and "./run.gif" match before either is created.
  const fs::path a = fs::weakly_canonical(fs::absolute(output_target(output), error), error);
  const fs::path b = fs::weakly_canonical(fs::absolute(output_target(other), error), error);
  // A path that could not be resolved comes back empty; without this test two such failures would
  // count as one file.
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
    // Starting at i + 1 compares each pair once: of three outputs, 0 with 1 and 2, then 1 with 2.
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
  if (!options.record_path.empty()) {
    RecordSettings settings;
    settings.path = options.record_path;
    const RecordFormat& format = record_format(settings.path);
    settings.aspect = options.aspect;
    settings.compose.blink = options.blink;
    settings.scale = options.scale;
    settings.gif_rate = options.gif_rate;
    settings.end_hold_frames = end_hold_frames(options.end_hold);
    check_record_settings(settings);
    if (options.gif_rate_given && format.extension != ".gif") {
      throw RecordUsageError("--gif-rate: applies to a .gif recording only");
    }
    request.record = settings;
  } else if (options.gif_rate_given) {
    throw RecordUsageError("--gif-rate: applies to a .gif recording only");
  }
  // Independent of --record: the keys can be saved without a recording.
  if (!options.save_keys.empty()) {
    request.save_keys = options.save_keys;
  }
  return request;
}

}  // namespace sp
