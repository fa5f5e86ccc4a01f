// Plays a show inside a terminal, for machines without a display: the screen as 24-bit colour
// half blocks at 70.086 Hz against the wall clock (frames the terminal cannot keep up with are
// dropped from the screen, never from the emulation), the keys read in raw mode, and the
// terminal given back as it was on every way out. After the show's end the terminal keeps its
// end screen, with the exit text, as text. Its folder: the terminal in raw mode (tty.h), the
// picture as cells (cell_picture.h), the keys from the bytes the terminal sends (key_decoder.h),
// and what the user's terminal takes (terminal_style.h), which the command line also asks for
// the exit text.
#pragma once

#include <chrono>
#include <memory>

#include "host/terminal/tty.h"
#include "run/host.h"
#include "run/stop_signals.h"
#include "screen/compose.h"
#include "screen/terminal_text.h"

namespace sp {

// True when there is a terminal to play in: /dev/tty opens and TERM names a terminal that can
// move its cursor (not "dumb").
bool terminal_available();

struct TerminalOptions {
  const TextFont* font = nullptr;                // the text mode's font; nullptr: code page 437
  std::chrono::milliseconds escape_timeout{30};  // Esc alone, when no byte follows this soon
  TerminalStyle picture;  // the colours and characters of the picture while the show plays
  TerminalStyle text;     // and of the final text screen (no colour for NO_COLOR)
};

class TerminalHost : public Host {
 public:
  explicit TerminalHost(TerminalOptions options = {});  // throws TerminalError
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost() override;

  // Each run holds the terminal in raw mode from begin_run() to end_run(), and gives it back on
  // every way out. Ctrl+C typed into it is an interrupt, as in a shell: the run ends as by
  // SIGINT (run/stop_signals.h), and the terminal's loss as by SIGHUP; end_run() then throws
  // EndedBySignal. After a show that exited it leaves the final text screen, with the exit text,
  // on the terminal.
  void begin_run() override;
  void present(const Frame& frame, KeyPort& keys) override;
  void end_run(const RunResult& result) override;

  // True when the last run left the exit text on the terminal (in the end screen) and standard
  // output is that terminal, so the exit text is not to be written there once more.
  bool exit_text_shown() const { return exit_text_shown_; }

 private:
  class Run;
  TerminalOptions options_;
  TerminalDevice device_;
  std::unique_ptr<Run> run_;
  bool exit_text_shown_ = false;
};

}  // namespace sp
