// showplayer: plays a show executable on the emulated PC.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "builtin/builtin_show.h"
#include "cli/record_options.h"

#include "cli/decimal_option.h"
#include "host/exit_status.h"
#include "host/key_list.h"
#include "host/output_file.h"
#include "host/read_file.h"
#include "host/sdl/window_host.h"
#include "host/sdl/window_play.h"
#include "host/session.h"
#include "host/terminal/terminal_host.h"
#include "show/show_file.h"
#include "show/validate.h"

namespace {

using namespace sp;

struct Options {
  std::string show_path;
  bool headless = false;
  bool terminal = false;
  u32 frames = 42000;
  std::string keys;
  std::string trace_path;
  bool force = false;
  RecordOptions record;
  WindowOptions window;
};

std::string key_names_help() {
  std::string text = "Key names: ";
  for (const auto& name : key_names()) text += name + " ";
  return text;
}

int play(const Options& options) {
  KeySchedule keys;
  try {
    keys = parse_key_list(options.keys);
  } catch (const KeyListError& e) {
    std::cerr << "showplayer: " << e.what() << "\n";
    return kExitUsage;
  }
  RecordRequest record;
  try {
    RecordOptions record_options = options.record;
    record_options.aspect = options.window.aspect;
    record = record_request(record_options);
    check_outputs({{"--trace", options.trace_path == "-" ? "" : options.trace_path},
                   {"--record", options.record.record_path},
                   {"--save-keys", options.record.save_keys}},
                  options.show_path);
  } catch (const RecordUsageError& e) {
    std::cerr << "showplayer: " << e.what() << "\n";
    return kExitUsage;
  }

  // Without SHOW the built-in show plays, as the DOS program DEMO.
  const bool builtin = options.show_path.empty();
  const std::string path = builtin ? "the built-in show" : options.show_path;
  ShowFileBytes bytes;
  if (builtin) {
    bytes.bytes.assign(builtin_show().begin(), builtin_show().end());
  } else {
    std::string error;
    auto read = read_show_file_bytes(path, error);
    if (!read) {
      std::cerr << "showplayer: cannot read " << path << ": " << error << "\n";
      return kExitHostFailed;
    }
    bytes = std::move(*read);
  }
  ShowFile file;
  try {
    file = parse_show_file(bytes.bytes, bytes.goes_on);
  } catch (const MalformedShow& e) {
    for (const auto& problem : e.problems()) std::cerr << path << ": " << problem << "\n";
    return kExitMalformed;
  }
  const auto findings = validate_show_file(file);
  for (const auto& f : findings) {
    std::cerr << path << ": " << (f.kind == Finding::Kind::kWarning ? "warning: " : "") << f.text
              << "\n";
  }
  const bool valid = !has_errors(findings);
  if (!valid && !options.force) {
    std::cerr << path << ": refused; --force plays it anyway\n";
    return kExitMalformed;
  }

  // Without --headless or --terminal the window plays; with no display, the terminal does.
  const bool use_terminal =
      options.terminal || (!options.headless && !display_available() && terminal_available());
  const bool use_window = !options.headless && !use_terminal;
  if (use_window && !display_available()) {
    std::cerr << no_display_message() << "\n";
    return kExitHostFailed;
  }
  // From here on a failure of a host or an output is an exception that main() reports.
  std::optional<TerminalHost> terminal;
  if (use_terminal) terminal.emplace();

  SessionOptions session_options;
  session_options.frame_limit = options.frames;
  session_options.keys = std::move(keys);
  session_options.program_name = builtin ? kBuiltinShowName : dos_program_name(path);
  session_options.validated = valid;
  Session session(file, std::move(session_options));
  // The progress bar and the stop on Ctrl+C belong to headless runs; a window or terminal
  // shows the show itself and handles its own keys.
  const bool bar = options.headless && ::isatty(STDERR_FILENO) && options.trace_path != "-";
  RunRecording recording(record, options.frames, bar ? &std::cerr : nullptr, options.headless);
  recording.attach(session);

  std::optional<OutputFile> trace_file;
  if (options.trace_path == "-") {
    session.set_trace(&std::cerr);
  } else if (!options.trace_path.empty()) {
    trace_file.emplace(options.trace_path);
    session.set_trace(&trace_file->stream());
  }

  std::optional<WindowPlay> window;
  if (use_window) {
    window.emplace(options.window, options.show_path);  // screenshots go beside the show
    session.add_sink(window->sink());
  }

  SessionResult result;
  try {
    result = terminal ? terminal->play(session) : session.run();
  } catch (const ShowHalted& e) {
    std::cerr << path << ": " << e.what() << "\n";
    return kExitMalformed;
  }
  recording.finish();
  if (trace_file) trace_file->commit();
  if (window) return window->finish(session, result);
  if (result.end == SessionResult::End::kProgramExit &&
      !(terminal && terminal->exit_text_shown())) {
    const auto& out = session.pc().standard_output();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return result.exit_code;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"showplayer " SHOWPLAYER_VERSION
               ": plays a show, a 1990s DOS intro stored as a DOS executable, frame for frame as "
               "the DOS program would, on an emulated PC."};
  app.set_version_flag("--version", "showplayer " SHOWPLAYER_VERSION);
  Options options;
  app.add_option("SHOW", options.show_path,
                 "The show executable to play (without it, the built-in show plays); no more "
                 "of it is read than its header and the 576 KiB of image that DOS could load, "
                 "and a FIFO waits for its writer, as cat would");
  app.add_flag("--headless", options.headless,
               "Play with no window and no real time, as fast as the machine goes; the exit "
               "text still goes to standard output");
  app.add_flag("--terminal", options.terminal,
               "Play inside this terminal (24-bit colour); Esc, keypad minus or keypad plus end "
               "the show, Ctrl+C ends the program at once")
      ->excludes("--headless");
  app.add_option("--frames", options.frames,
                 "Stop in the wait that presents frame N - 1 (default 42000, ten minutes)")
      ->transform(plain_decimal());
  app.add_option("--keys", options.keys,
                 "Key events, comma-separated WHEN:KEY items; WHEN is a frame number or 'pre' "
                 "(typed before the start); KEY is a key name (press and release), +name "
                 "(press), -name (release) or xNN (one byte). Example: 200:a,200:kp-plus,pre:esc");
  app.add_option("--trace", options.trace_path,
                 "Write the frame trace to FILE ('-' for standard error)");
  add_record_options(app, options.record);
  app.add_flag("--force", options.force, "Play a show that breaks the limits of the format");
  add_window_options(app, options.window);
  app.footer(key_names_help() + "\n\n" + window_keys_help() +
             "\n\nExit status: 0 played, 1 unreadable file or host failure, 2 wrong command "
             "line, 3 malformed show.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return e.get_exit_code() == 0 ? status : sp::kExitUsage;
  }
  try {
    return play(options);
  } catch (const EndedBySignal& e) {
    sp::end_by_signal(e.signal);  // the terminal is given back and the trace discarded
  } catch (const std::exception& e) {
    // A host that cannot start or an output that cannot be written; whatever the run wrote is
    // discarded with its temporary files.
    std::cerr << "showplayer: " << e.what() << "\n";
    return sp::kExitHostFailed;
  }
}
