// The command-line options of recording: --record, --aspect, --record-scale, --gif-rate and
// --save-keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/record/recording_host.h"

namespace sp {

struct RecordOptions {
  std::string record_path;
  Aspect aspect = Aspect::k4by3;  // set from --aspect, which the window shares
  bool blink = false;             // set from --blink, which the window shares
  int scale = kDefaultRecordScale;
  GifRate gif_rate = GifRate::kHalf;
  bool gif_rate_given = false;  // --gif-rate was given: only a .gif recording takes it
  std::string save_keys;
  double end_hold = kDefaultEndHoldSeconds;  // the window shares it
};

void add_record_options(CLI::App& app, RecordOptions& options);

// The options checked against each other (check_outputs compares the paths). Throws
// RecordUsageError.
RecordRequest record_request(const RecordOptions& options);

// Every output of a run (option, path; an empty path is none) against the show and each other:
// an output that is the show itself (by identity: hard links and symbolic links included), or
// two outputs on one file, are refused before anything runs. Devices such as /dev/null may be
// shared. Throws RecordUsageError.
void check_outputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                   const std::string& show_path);

}  // namespace sp
