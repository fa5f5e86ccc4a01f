// Plays a show inside a terminal, for machines without a display: the screen as 24-bit colour
// half blocks at 70.086 Hz against the wall clock (frames the terminal cannot keep up with are
// dropped from the screen, never from the emulation), the keys read in raw mode, and the
// terminal given back as it was on every way out. After the show's end the terminal keeps its
// end screen, with the exit text, as text.
#pragma once

#include <chrono>
#include <memory>

#include "display/compose.h"
#include "host/session.h"
#include "host/terminal/tty.h"

namespace sp {

// True when there is a terminal to play in: /dev/tty opens and TERM names a terminal that can
// move its cursor (not "dumb").
bool terminal_available();

struct TerminalOptions {
  const TextFont* font = nullptr;                // the text mode's font; nullptr: code page 437
  std::chrono::milliseconds escape_timeout{30};  // Esc alone, when no byte follows this soon
};

// The program was asked to end by a signal (SIGTERM, SIGHUP, ...) while the show played; the
// terminal has been given back. end_by_signal(signal) ends it the usual way, once the caller's
// outputs are discarded.
struct EndedBySignal {
  int signal = 0;
};

class TerminalHost {
 public:
  explicit TerminalHost(TerminalOptions options = {});  // throws TerminalError
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  ~TerminalHost();

  // Plays the session to its end in the terminal; Ctrl+C ends it at once (kHostQuit). Throws
  // EndedBySignal, TerminalError, and whatever the session throws, always after the terminal
  // was given back.
  SessionResult play(Session& session);

  // True when play() left the exit text on the terminal (in the end screen) and standard output
  // is that terminal, so the exit text is not to be written there once more.
  bool exit_text_shown() const { return exit_text_shown_; }

 private:
  TerminalOptions options_;
  TerminalDevice device_;
  bool exit_text_shown_ = false;
};

}  // namespace sp
