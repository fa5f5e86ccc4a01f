// The command-line options of recording: --record, --aspect, --record-scale, --gif-rate and
// --save-keys.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "host/record/recording_host.h"

namespace sp {

struct RecordOptions {
  std::string record_path;
  Aspect aspect = Aspect::k4by3;  // set from --aspect, which the window shares
  int scale = kDefaultRecordScale;
  std::string gif_rate;  // empty: half
  std::string save_keys;
  double end_hold = kDefaultEndHoldSeconds;  // the window shares it
};

void add_record_options(CLI::App& app, RecordOptions& options);

// The options checked against each other and the show's path. Throws RecordUsageError.
RecordRequest record_request(const RecordOptions& options, const std::string& show_path);

}  // namespace sp
