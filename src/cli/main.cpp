// showplayer: plays a show executable on the emulated PC.
//
// A run goes through four steps: open the show, validate it, choose the core that plays and the
// host that shows it, and run it; only here is a run driven. src/cli holds the command line: this
// program, its table of hosts (hosts.h) and of cores (cores.h), the shows a run plays (shows.h),
// its options (play_options.h, record_options.h), the user's configuration file (user_config.h),
// and what showtool shares with it (command_line.h, option_values.h, standard_streams.h).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/cores.h"
#include "cli/hosts.h"
#include "cli/option_values.h"
#include "cli/play_options.h"
#include "cli/record_options.h"
#include "cli/shows.h"
#include "cli/standard_streams.h"
#include "cli/user_config.h"
#include "files/output_file.h"
#include "host/record/recording_host.h"
#include "pc/machine.h"
#include "run/exit_status.h"
#include "run/key_list.h"
#include "run/session.h"
#include "run/stop_signals.h"
#include "show/show_file.h"

namespace {

using namespace sp;

// Ends play() with this exit status, once the reason is on standard error.
struct Stop {
  int status;
};

std::string key_names_help() {
  std::string text = "Key names: ";
  for (const auto& name : key_names()) text += name + " ";
  return text;
}

KeySchedule key_schedule(const PlayOptions& options) {
  std::string list;  // every --keys given, as one list
  for (const auto& keys : options.keys) {
    if (!keys.empty()) list += (list.empty() ? "" : ",") + keys;
  }
  try {
    return parse_key_list(list);
  } catch (const KeyListError& e) {
    std::cerr << "showplayer: " << e.what() << "\n";
    throw Stop{kExitUsage};
  }
}

RecordRequest recording_request(const PlayOptions& options) {
  try {
    RecordOptions record_options = options.record;
    record_options.aspect = options.window.aspect;
    record_options.blink = options.window.blink;
    RecordRequest request = record_request(record_options);
    check_outputs({{"--trace", options.trace_path == "-" ? "" : options.trace_path},
                   {"--record", options.record.record_path},
                   {"--save-keys", options.record.save_keys}},
                  options.show_path);
    return request;
  } catch (const RecordUsageError& e) {
    std::cerr << "showplayer: " << e.what() << "\n";
    throw Stop{kExitUsage};
  }
}

// The host that the command line asks for; without one, the window where there is a display,
// else the terminal.
const HostChoice& choose_host(const PlayOptions& options) {
  if (const HostChoice* asked = asked_host(options)) return *asked;
  if (const HostChoice* unasked = unasked_host()) return *unasked;
  std::cerr << no_host_message() << "\n";
  throw Stop{kExitHostFailed};
}

// The core that --cpu names, once it has said that it can play the show.
const CoreChoice& choose_core(const PlayOptions& options, const OpenShow& show) {
  const CoreChoice& core = cores()[static_cast<std::size_t>(options.core)];
  if (core.check != nullptr) {
    try {
      core.check(show.file);
    } catch (const MalformedShow& e) {
      for (const auto& problem : e.problems()) std::cerr << show.label << ": " << problem << "\n";
      throw Stop{kExitMalformed};
    }
  }
  return core;
}

SessionOptions session_options(const PlayOptions& options, const OpenShow& show,
                               const CoreChoice& core, KeySchedule keys) {
  SessionOptions session;
  session.frame_limit = options.frames;
  session.keys = std::move(keys);
  session.program_name = show.program_name;
  session.core = core.make;
  session.fast_paths = show.valid;
  return session;
}

// The files a run writes about its show, --trace and --record with --save-keys: each is written
// into its temporary file and put in place by finish(), once the run has ended well.
class RunOutputs {
 public:
  RunOutputs(const PlayOptions& options, const RecordRequest& record)
      : trace_path_(options.trace_path) {
    if (!record.empty()) recording_.emplace(record);
    if (trace_path_ == "-") {
      trace_ = &std::cerr;
    } else if (!trace_path_.empty()) {
      trace_file_.emplace(trace_path_);
      trace_ = &trace_file_->stream();
    }
  }

  std::ostream* trace() { return trace_; }
  Host* recording() { return recording_ ? &*recording_ : nullptr; }

  void finish() {
    if (trace_path_ == "-" && (!std::cerr.flush() || std::ferror(stderr) != 0)) {
      throw std::runtime_error("cannot write the trace to standard error");
    }
    if (recording_) recording_->finish();
    throw_if_stopped();
    if (trace_file_) trace_file_->commit();
  }

 private:
  std::string trace_path_;
  std::optional<RecordingHost> recording_;
  std::optional<OutputFile> trace_file_;
  std::ostream* trace_ = nullptr;
};

// The session shows the run to the host and the recording: a host that shows it in real time
// after the recording, so that the frame a window is closed on is recorded too.
void add_hosts(Session& session, PlayingHost& host, Host* recording) {
  if (!host.real_time()) session.add_host(&host.host());
  if (recording != nullptr) session.add_host(recording);
  if (host.real_time()) session.add_host(&host.host());
}

// Plays the show and writes its outputs. From here on a failure of a host or an output is an
// exception that main() reports.
int run(const PlayOptions& options, const OpenShow& show, const HostChoice& host_choice,
        const CoreChoice& core, KeySchedule keys, const RecordRequest& record) {
  Session session(show.file, session_options(options, show, core, std::move(keys)));
  RunOutputs outputs(options, record);
  const std::unique_ptr<PlayingHost> host = host_choice.open({options, show, core, record});
  add_hosts(session, *host, outputs.recording());
  session.set_trace(outputs.trace());

  RunResult result = session.run();
  throw_if_stopped();  // an interrupted run keeps none of its outputs
  const LastRun last = host->play_on(show, std::move(result));  // the shows dropped on a window
  throw_if_stopped();
  if (last.result.end == RunResult::End::kHalted) {
    std::cerr << last.show.label << ": " << last.result.halted << "\n";
    return kExitMalformed;
  }
  outputs.finish();
  host->finish(last.result);
  return kExitOk;  // the program's own return code is the trace's exit=
}

int play(const PlayOptions& options) {
  try {
    KeySchedule keys = key_schedule(options);
    const RecordRequest record = recording_request(options);
    const OpenShow show = open_show(options.show_path, options.name, options.force, std::cerr);
    const HostChoice& host = choose_host(options);
    const CoreChoice& core = choose_core(options, show);
    const StopSignals signals;  // from here on an output may be half written
    return run(options, show, host, core, std::move(keys), record);
  } catch (const Stop& stop) {
    return stop.status;
  } catch (const ShowRefused& refused) {
    return refused.status;
  }
}

// Every option of a run, into `options`.
void add_play_options(CLI::App& app, PlayOptions& options) {
  app.add_option("SHOW", options.show_path,
                 "The show executable to play (without it, the built-in show plays; - reads it "
                 "from standard input, as the DOS program SHOW unless --name says otherwise); "
                 "no more of it is read than its header and the 576 KiB of image that DOS "
                 "could load, and a FIFO waits for its writer, as cat would. A show dropped "
                 "on the window plays next, unless --trace, --record or --save-keys is given")
      ->type_name("")
      ->check(not_empty("the show's file name, or - for standard input"));
  add_host_options(app, options);
  app.add_option("--frames", options.frames,
                 "Stop in the wait that presents frame N - 1 (default " +
                     std::to_string(machine::kDefaultFrameLimit) + ", ten minutes)")
      ->type_name("N")
      ->transform(whole_number(0, std::numeric_limits<u32>::max()));
  app.add_option("--keys", options.keys,
                 "Key events, comma-separated WHEN:KEY items; WHEN is a frame number or 'pre' "
                 "(typed before the start); KEY is a key name (press and release), +name "
                 "(press), -name (release) or xNN (one byte). Example: 200:a,200:kp-plus,pre:esc. "
                 "Given more than once, the lists go together")
      ->allow_extra_args(false)  // one list a --keys
      ->option_text("LIST");
  app.add_option("--trace", options.trace_path,
                 "Write the frame trace to FILE ('-' for standard error)")
      ->type_name("FILE")
      ->check(not_empty("a file name, or - for standard error"));
  add_record_options(app, options.record);
  add_plain_flag(app, "--force", options.force, "Play a show that breaks the limits of the format");
  app.add_option("--name", options.name,
                 "The program's name that DOS shows at start (C:\\>NAME), in place of the one "
                 "taken from SHOW's file name")
      ->type_name("NAME")
      ->check(not_empty("the program's name, as DOS shows it"));
  add_choice(app, "--exit-text", options.exit_text_utf8,
             std::vector<Choice<bool>>{
                 {"dos", false,
                  "the exact bytes DOS printed, or on a terminal its characters in the "
                  "terminal's character set (default)"},
                 {"utf8", true, "code page 437 converted to UTF-8"}},
             "How the exit text reaches standard output");
  add_cpu_option(app, options.core, "showplayer");
  add_window_options(app, options.window);
  // Launched from a desktop, the window shows the final text screen as long as a recording holds
  // it, since nothing else would show it.
  app.final_callback([&options] {
    if (::isatty(STDOUT_FILENO) == 0) options.window.end_hold = options.record.end_hold;
  });
}

std::string help_footer() {
  return key_names_help() + "\n\n" + window_keys_help() +
         "\n\nDefaults of the window and the terminal (aspect, integer_scale, fullscreen, "
         "rate, end_screen, blink) may be set in $XDG_CONFIG_HOME/showplayer/showplayer.toml "
         "(~/.config/showplayer/showplayer.toml), one 'key = value' a line, as "
         "'aspect = \"square\"'; the command line overrides them; headless runs and "
         "recordings never read it.\n\nExit status: 0 played, 1 unreadable file, host "
         "failure or failed write, 2 wrong command line, 3 malformed show, 128 + N ended by "
         "signal N (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) with its outputs discarded.";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"showplayer " SHOWPLAYER_VERSION
               ": plays a show, a 1990s DOS intro stored as a DOS executable, frame for frame as "
               "the DOS program would, on an emulated PC."};
  use_plain_command_line(app, "showplayer");
  app.set_version_flag("--version", "showplayer " SHOWPLAYER_VERSION);
  PlayOptions options;
  add_play_options(app, options);
  app.footer(help_footer());
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return sp::finish_standard_streams("showplayer",
                                       e.get_exit_code() == 0 ? status : sp::kExitUsage);
  }
  // The user's defaults shape how a show is presented, so a headless run or a recording, which
  // must come out the same on every machine, never reads them.
  const HostChoice* asked = asked_host(options);
  if ((asked == nullptr || asked->presents) && options.record.record_path.empty()) {
    if (const auto path = user_config_path()) {
      for (const auto& warning : apply_user_config(app, *path)) {
        std::cerr << "showplayer: warning: " << warning << "\n";
      }
    }
  }
  int status = sp::kExitOk;
  try {
    status = play(options);
  } catch (const EndedBySignal& e) {
    sp::end_by_signal(e.signal);  // the terminal is given back and the trace discarded
  } catch (const std::exception& e) {
    // A host that cannot start or an output that cannot be written; whatever the run wrote is
    // discarded with its temporary files.
    std::cerr << "showplayer: " << e.what() << "\n";
    status = sp::kExitHostFailed;
  }
  // A write to a closed pipe ends the program by SIGPIPE, as it would have without our handler.
  if (sp::stop_signal() != 0) sp::end_by_signal(sp::stop_signal());
  return sp::finish_standard_streams("showplayer", status);
}
