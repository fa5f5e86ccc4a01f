// showplayer: plays a show executable on the emulated PC.
//
// A run goes through four steps: open the show, validate it, choose the core that plays and the
// host that shows it, and run it; only here is a run driven.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/option_values.h"
#include "cli/record_options.h"
#include "cli/shows.h"
#include "cli/standard_streams.h"
#include "cli/user_config.h"
#include "cpu8086/cpu8086.h"
#include "files/output_file.h"
#include "host/headless/headless_host.h"
#include "host/terminal/terminal_host.h"
#include "host/terminal/terminal_style.h"
#include "host/window/window.h"
#include "pc/machine.h"
#include "run/key_list.h"
#include "run/session.h"
#include "run/stop_signals.h"
#include "screen/end_screen.h"
#include "show/show_file.h"

namespace {

using namespace sp;

struct Options {
  std::string show_path;
  bool headless = false;
  bool terminal = false;
  u32 frames = machine::kDefaultFrameLimit;
  std::vector<std::string> keys;  // each --keys given, in order
  std::string trace_path;
  bool force = false;
  CoreKind core = CoreKind::kNative;
  RecordOptions record;
  WindowOptions window;
  std::string name;             // --name: what DOS calls the program
  bool exit_text_utf8 = false;  // --exit-text utf8
};

// Ends play() with this exit status, once the reason is on standard error.
struct Stop {
  int status;
};

std::string key_names_help() {
  std::string text = "Key names: ";
  for (const auto& name : key_names()) text += name + " ";
  return text;
}

KeySchedule key_schedule(const Options& options) {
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

RecordRequest recording_request(const Options& options) {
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

enum class HostKind { kHeadless, kTerminal, kWindow };

// Without --headless or --terminal the window plays; with no display, the terminal does.
HostKind choose_host(const Options& options) {
  if (options.headless) return HostKind::kHeadless;
  if (options.terminal || (!display_available() && terminal_available())) {
    return HostKind::kTerminal;
  }
  if (!display_available()) {
    std::cerr << no_display_message() << "\n";
    throw Stop{kExitHostFailed};
  }
  return HostKind::kWindow;
}

// The 8086 core runs the show file's own code, which DOS must be able to load.
CoreKind choose_core(const Options& options, const OpenShow& show) {
  if (options.core == CoreKind::k8086) {
    try {
      check_dos_load(show.file);
    } catch (const MalformedShow& e) {
      for (const auto& problem : e.problems()) std::cerr << show.label << ": " << problem << "\n";
      throw Stop{kExitMalformed};
    }
  }
  return options.core;
}

// The exit text: the exact bytes DOS printed, except on a terminal, which gets them in its own
// characters, and with --exit-text utf8, which converts them for scripts that want text.
void write_exit_text(const RunResult& result, const Options& options) {
  const bool convert = options.exit_text_utf8 || ::isatty(::fileno(stdout)) != 0;
  const Charset charset = options.exit_text_utf8 ? Charset::kUtf8 : charset_from_locale();
  result.standard_output.for_each_piece([&](std::span<const u8> bytes) {
    if (convert) {
      const std::string text = terminal_text(bytes, charset);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
  });
  std::fflush(stdout);
}

// After a window closed: the final text screen in colour on a terminal, else the exit text.
void write_end_after_window(const RunResult& result, const Options& options) {
  const bool terminal = ::isatty(::fileno(stdout)) != 0;
  if (terminal && options.window.end_screen == EndScreen::kAnsi &&
      result.screen.mode == machine::kTextMode) {
    const std::string screen = ansi_text_screen(
        result.screen.vram, result.screen.dac, result.cursor_row, result.cursor_column,
        machine::kTextColumns, terminal_style_from_environment());
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  } else if (result.exited()) {
    write_exit_text(result, options);
  }
}

// Why shows dropped on the window do not play, or empty when they do: a run that writes a
// trace, a recording or its keys keeps to the show it was asked for.
std::string drops_ignored(const Options& options) {
  if (!options.trace_path.empty()) return "--trace writes this show's trace";
  if (!options.record.record_path.empty()) return "--record records this show";
  if (!options.record.save_keys.empty()) return "--save-keys saves this show's keys";
  return {};
}

// Plays the show and writes its outputs. From here on a failure of a host or an output is an
// exception that main() reports.
int run(const Options& options, const OpenShow& show, HostKind host_kind, CoreKind core,
        KeySchedule keys, const RecordRequest& record) {
  std::optional<TerminalHost> terminal;
  if (host_kind == HostKind::kTerminal) {
    TerminalOptions terminal_options;
    terminal_options.picture = terminal_style_from_environment(/*picture=*/true);
    terminal_options.text = terminal_style_from_environment();
    terminal.emplace(terminal_options);
  }

  SessionOptions session_options;
  session_options.frame_limit = options.frames;
  session_options.keys = std::move(keys);
  session_options.program_name = show.program_name;
  session_options.core = core;
  session_options.fast_paths = show.valid;
  Session session(show.file, std::move(session_options));

  // The progress bar belongs to headless recordings; a window or terminal shows the show
  // itself.
  std::optional<HeadlessHost> headless;
  if (host_kind == HostKind::kHeadless) {
    HeadlessOptions headless_options;
    if (record.record && ::isatty(STDERR_FILENO) && options.trace_path != "-") {
      headless_options.progress = &std::cerr;
      headless_options.progress_name = record.record->path.filename().string();
      headless_options.frame_limit = options.frames;
    }
    headless.emplace(headless_options);
    session.add_host(&*headless);
  }
  std::optional<RecordingHost> recording;
  if (!record.empty()) {
    recording.emplace(record);
    session.add_host(&*recording);
  }

  std::optional<OutputFile> trace_file;
  if (options.trace_path == "-") {
    session.set_trace(&std::cerr);
  } else if (!options.trace_path.empty()) {
    trace_file.emplace(options.trace_path);
    session.set_trace(&trace_file->stream());
  }

  // Shows dropped on the window play after this one, unless this run writes a file of its own.
  ShowDrops drops(options.force, drops_ignored(options), std::cerr);
  std::unique_ptr<Window> window;
  if (host_kind == HostKind::kWindow) {
    window = open_window(options.window, show.path);  // screenshots go beside the show
    window->set_drop_handler(
        [&drops](const std::filesystem::path& file) { return drops.offer(file); });
    session.add_host(window.get());
  }
  if (terminal) session.add_host(&*terminal);

  RunResult result = session.run();
  throw_if_stopped();  // an interrupted run keeps none of its outputs
  std::string label = show.label;
  if (window) {
    LastRun last = play_dropped_shows(
        show, std::move(result), drops, *window,
        [&window](const OpenShow& next) { window->set_show(next.path); }, core);
    throw_if_stopped();
    result = std::move(last.result);
    label = last.show.label;
  }
  if (result.end == RunResult::End::kHalted) {
    std::cerr << label << ": " << result.halted << "\n";
    return kExitMalformed;
  }
  if (options.trace_path == "-" && (!std::cerr.flush() || std::ferror(stderr) != 0)) {
    throw std::runtime_error("cannot write the trace to standard error");
  }
  if (recording) recording->finish();
  throw_if_stopped();
  if (trace_file) trace_file->commit();
  if (window) {
    window.reset();  // the window closes
    write_end_after_window(result, options);
    return kExitOk;  // the program's own return code is the trace's exit=
  }
  if (result.exited() && !(terminal && terminal->exit_text_shown())) {
    write_exit_text(result, options);
  }
  return kExitOk;
}

int play(const Options& options) {
  try {
    KeySchedule keys = key_schedule(options);
    const RecordRequest record = recording_request(options);
    const OpenShow show = open_show(options.show_path, options.name, options.force, std::cerr);
    const HostKind host = choose_host(options);
    const CoreKind core = choose_core(options, show);
    const StopSignals signals;  // from here on an output may be half written
    return run(options, show, host, core, std::move(keys), record);
  } catch (const Stop& stop) {
    return stop.status;
  } catch (const ShowRefused& refused) {
    return refused.status;
  }
}

// Every option of a run, into `options`.
void add_play_options(CLI::App& app, Options& options) {
  app.add_option("SHOW", options.show_path,
                 "The show executable to play (without it, the built-in show plays; - reads it "
                 "from standard input, as the DOS program SHOW unless --name says otherwise); "
                 "no more of it is read than its header and the 576 KiB of image that DOS "
                 "could load, and a FIFO waits for its writer, as cat would. A show dropped "
                 "on the window plays next, unless --trace, --record or --save-keys is given")
      ->type_name("")
      ->check(not_empty("the show's file name, or - for standard input"));
  add_plain_flag(app, "--headless", options.headless,
                 "Play with no window and no real time, as fast as the machine goes; the exit "
                 "text still goes to standard output");
  add_plain_flag(
      app, "--terminal", options.terminal,
      "Play inside this terminal, in the colours it takes (24-bit with COLORTERM=truecolor, "
      "256 with a TERM of 256color, else 16; the picture is made of colour and keeps it "
      "under NO_COLOR); Esc, keypad minus or keypad plus end the show, Ctrl+C ends the "
      "program at once, as an interrupt. Not with --headless")
      ->excludes("--headless");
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
  Options options;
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
  if (!options.headless && options.record.record_path.empty()) {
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
