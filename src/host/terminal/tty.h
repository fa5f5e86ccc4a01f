// The controlling terminal in raw mode, given back as it was on every way out: the destructor
// (a normal end, an exception, a signal that ends the program: run/stop_signals.h), a stop
// from outside (SIGTSTP), and the fatal signals of a crash.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace sp {

class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The controlling terminal, opened read-write (not yet in raw mode).
class TerminalDevice {
 public:
  TerminalDevice();  // throws TerminalError naming why there is no terminal
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;
  ~TerminalDevice();

  int fd() const { return fd_; }
  // Columns and rows (80 × 24 when the terminal does not tell).
  std::pair<int, int> size() const;
  // Writes all of `bytes`; false when a signal that ends the program came first or the terminal
  // is gone.
  bool write_all(std::string_view bytes) const;

 private:
  int fd_ = -1;
};

// Raw mode, the alternate screen, a hidden cursor and the application keypad while it lives.
class RawMode {
 public:
  explicit RawMode(const TerminalDevice& terminal);  // throws TerminalError
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode();

  // True once after the terminal changed its size or came back from a stop.
  static bool take_redraw();
};

}  // namespace sp
