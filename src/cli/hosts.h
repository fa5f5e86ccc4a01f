// The hosts a showplayer run may play on, as the command line offers them: one row each, in the
// order of --help. A row names the option that asks for the host (the window has none: it is the
// default), whether it plays where none is asked for, and how the command line opens it for a
// run and finishes with it (a PlayingHost). A new host is a folder of src/host, its library in
// CMakeLists.txt (showplayer_host), and one row here.
#pragma once

#include <memory>
#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/cores.h"
#include "cli/play_options.h"
#include "cli/shows.h"
#include "host/record/recording_host.h"
#include "run/host.h"

namespace sp {

// What a host is opened for: the command line, the show that plays first and its core.
struct PlayRequest {
  const PlayOptions& options;
  const OpenShow& show;
  const CoreChoice& core;
  const RecordRequest& record;
};

// One host as the command line plays on it, for one run and what follows it.
class PlayingHost {
 public:
  virtual ~PlayingHost() = default;
  virtual Host& host() = 0;
  // Whether it shows the run in real time: such a host sees each frame after the recording, so
  // that the frame on which a window is closed is recorded too; another sees it first.
  virtual bool real_time() const = 0;
  // After the run of `show` ended with `result`: the runs that follow it on this host (the shows
  // dropped on the window), and how the last one ended.
  virtual LastRun play_on(OpenShow show, RunResult result) {
    return {std::move(show), std::move(result)};
  }
  // The last run ended well and its files are in place: what the program leaves on the terminal
  // (the exit text, or the final text screen after a window).
  virtual void finish(const RunResult& result) = 0;
};

struct HostChoice {
  const char* name;
  const char* option;  // the flag that asks for it, or nullptr
  const char* help;    // the flag's help
  // Where no host is asked for: 0, it does not play; else the one with the lowest number of
  // those whose available() says yes plays.
  int unasked;
  bool (*available)();
  // It shows the show to a person, so the user's defaults of how a show is presented apply
  // (cli/user_config.h).
  bool presents;
  // Throws std::runtime_error (or a host's own error) when the host cannot start.
  std::unique_ptr<PlayingHost> (*open)(const PlayRequest& request);
};

std::span<const HostChoice> hosts();

// The hosts' options, in the order of the table; each excludes those before it, and its help
// says so.
void add_host_options(CLI::App& app, PlayOptions& options);

// The host whose option was given, or nullptr.
const HostChoice* asked_host(const PlayOptions& options);

// The host that plays where none is asked for, or nullptr when none is available.
const HostChoice* unasked_host();

// Why no host plays where none is asked for and none is available.
std::string no_host_message();

}  // namespace sp
