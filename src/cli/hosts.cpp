#include "cli/hosts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/option_values.h"
#include "host/headless/headless_host.h"
#include "host/terminal/terminal_host.h"
#include "host/terminal/terminal_style.h"
#include "host/window/window.h"
#include "screen/end_screen.h"

namespace sp {
namespace {

// The exit text: the exact bytes DOS printed, except on a terminal, which gets them in its own
// characters, and with --exit-text utf8, which converts them for scripts that want text.
void write_exit_text(const RunResult& result, const PlayOptions& options) {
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

// No window and no real time; the progress bar of a recording where standard error is a
// terminal that the trace does not write to.
class HeadlessPlay : public PlayingHost {
 public:
  explicit HeadlessPlay(const PlayRequest& request)
      : options_(request.options), host_(progress(request)) {}
  Host& host() override { return host_; }
  bool real_time() const override { return false; }
  void finish(const RunResult& result) override {
    if (result.exited()) write_exit_text(result, options_);
  }

 private:
  static HeadlessOptions progress(const PlayRequest& request) {
    HeadlessOptions options;
    if (request.record.record && ::isatty(STDERR_FILENO) && request.options.trace_path != "-") {
      options.progress = &std::cerr;
      options.progress_name = request.record.record->path.filename().string();
      options.frame_limit = request.options.frames;
    }
    return options;
  }

  const PlayOptions& options_;
  HeadlessHost host_;
};

// The terminal, in the colours and characters it takes; it leaves the final text screen with the
// exit text on the terminal itself.
class TerminalPlay : public PlayingHost {
 public:
  explicit TerminalPlay(const PlayRequest& request)
      : options_(request.options), host_(terminal_options()) {}
  Host& host() override { return host_; }
  bool real_time() const override { return true; }
  void finish(const RunResult& result) override {
    if (result.exited() && !host_.exit_text_shown()) write_exit_text(result, options_);
  }

 private:
  static TerminalOptions terminal_options() {
    TerminalOptions options;
    options.picture = terminal_style_from_environment(/*picture=*/true);
    options.text = terminal_style_from_environment();
    return options;
  }

  const PlayOptions& options_;
  TerminalHost host_;
};

// Why shows dropped on the window do not play, or empty when they do: a run that writes a
// trace, a recording or its keys keeps to the show it was asked for.
std::string drops_ignored(const PlayOptions& options) {
  if (!options.trace_path.empty()) return "--trace writes this show's trace";
  if (!options.record.record_path.empty()) return "--record records this show";
  if (!options.record.save_keys.empty()) return "--save-keys saves this show's keys";
  return {};
}

// The window, which plays the shows dropped on it after the first; once it has closed, a terminal
// on standard output gets the final text screen in colour.
class WindowPlay : public PlayingHost {
 public:
  explicit WindowPlay(const PlayRequest& request)
      : options_(request.options),
        core_(request.core),
        drops_(options_.force, drops_ignored(options_), std::cerr),
        window_(open_window(options_.window, request.show.path)) {  // screenshots beside the show
    window_->set_drop_handler(
        [this](const std::filesystem::path& file) { return drops_.offer(file); });
  }
  Host& host() override { return *window_; }
  bool real_time() const override { return true; }
  LastRun play_on(OpenShow show, RunResult result) override {
    return play_dropped_shows(
        std::move(show), std::move(result), drops_, *window_,
        [this](const OpenShow& next) { window_->set_show(next.path); }, core_.make);
  }
  void finish(const RunResult& result) override {
    window_.reset();  // the window closes
    const bool terminal = ::isatty(::fileno(stdout)) != 0;
    if (terminal && options_.window.end_screen == EndScreen::kAnsi &&
        result.screen.mode == machine::kTextMode) {
      const std::string screen = ansi_text_screen(
          result.screen.vram, result.screen.dac, result.cursor_row, result.cursor_column,
          machine::kTextColumns, terminal_style_from_environment());
      std::fwrite(screen.data(), 1, screen.size(), stdout);
      std::fflush(stdout);
    } else if (result.exited()) {
      write_exit_text(result, options_);
    }
  }

 private:
  const PlayOptions& options_;
  const CoreChoice& core_;
  ShowDrops drops_;
  std::unique_ptr<Window> window_;
};

template <typename Play>
std::unique_ptr<PlayingHost> open(const PlayRequest& request) {
  return std::make_unique<Play>(request);
}

constexpr HostChoice kHosts[] = {
    {"headless", "--headless",
     "Play with no window and no real time, as fast as the machine goes; the exit text still goes "
     "to standard output",
     0, nullptr, false, open<HeadlessPlay>},
    {"terminal", "--terminal",
     "Play inside this terminal, in the colours it takes (24-bit with COLORTERM=truecolor, 256 "
     "with a TERM of 256color, else 16; the picture is made of colour and keeps it under "
     "NO_COLOR); Esc, keypad minus or keypad plus end the show, Ctrl+C ends the program at once, "
     "as an interrupt",
     2, terminal_available, true, open<TerminalPlay>},
    // Without an option: where there is a display, before the terminal.
    {"window", nullptr, nullptr, 1, display_available, true, open<WindowPlay>},
};

}  // namespace

std::span<const HostChoice> hosts() {
  return kHosts;
}

void add_host_options(CLI::App& app, PlayOptions& options) {
  std::vector<CLI::Option*> before;
  std::string names;  // the options before this one, as its help names them
  for (const HostChoice& host : kHosts) {
    if (host.option == nullptr) continue;
    const std::string help = host.help + (before.empty() ? "" : ". Not with " + names);
    CLI::Option* option = add_plain_flag(app, host.option, options.hosts[host.name], help);
    for (CLI::Option* other : before) option->excludes(other);
    names += (before.empty() ? "" : " or ") + std::string(host.option);
    before.push_back(option);
  }
}

const HostChoice* asked_host(const PlayOptions& options) {
  for (const HostChoice& host : kHosts) {
    const auto given = options.hosts.find(host.name);
    if (given != options.hosts.end() && given->second) return &host;
  }
  return nullptr;
}

const HostChoice* unasked_host() {
  std::vector<const HostChoice*> order;
  for (const HostChoice& host : kHosts) {
    if (host.unasked != 0) order.push_back(&host);
  }
  std::sort(order.begin(), order.end(),
            [](const HostChoice* a, const HostChoice* b) { return a->unasked < b->unasked; });
  for (const HostChoice* host : order) {
    if (host->available()) return host;
  }
  return nullptr;
}

std::string no_host_message() {
  return no_display_message();
}

}  // namespace sp
