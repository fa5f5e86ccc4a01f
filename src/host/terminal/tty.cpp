#include "host/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "run/stop_signals.h"

namespace sp {
namespace {

// Entering: the alternate screen, no cursor, no autowrap, the application keypad (keypad
// minus and plus then send their own sequences), a cleared screen.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b=\x1b[0m\x1b[2J";
// Leaving: colours reset, the numeric keypad, autowrap, the cursor, the main screen.
constexpr std::string_view kLeave = "\x1b[0m\x1b[?2026l\x1b>\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers need: written before they are installed, read only in them.
int g_fd = -1;
termios g_saved{};
termios g_raw{};
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_redraw = 0;

// The signals that end the program are StopSignals' (run/stop_signals.h).
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array kOtherSignals = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t kSignalCount = kFatalSignals.size() + kOtherSignals.size();
std::array<struct sigaction, kSignalCount> g_previous{};

// Async-signal-safe: write(2) and tcsetattr(3) only.
void raw_write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(g_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void leave_terminal() {
  raw_write(kLeave);
  ::tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

// A second request to end the program, before the run stopped: give the terminal back now.
void leave_terminal_at_once() {
  if (g_active) leave_terminal();
  g_active = 0;
}

void enter_terminal() {
  ::tcsetattr(g_fd, TCSAFLUSH, &g_raw);
  raw_write(kEnter);
}

void on_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGWINCH) {
    g_redraw = 1;
  } else if (signal == SIGTSTP) {
    // Stopped from outside: give the terminal back, stop, and take it again on return.
    if (g_active) leave_terminal();
    raise_with_default_action(signal);  // returns after SIGCONT
    struct sigaction again {};
    again.sa_handler = on_signal;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (g_active) enter_terminal();
    g_redraw = 1;
  } else if (signal == SIGCONT) {
    // Stopped by a signal that cannot be caught: the shell may have changed the modes.
    if (g_active) enter_terminal();
    g_redraw = 1;
  } else {
    // A crash: give the terminal back now and end.
    if (g_active) leave_terminal();
    g_active = 0;
    raise_with_default_action(signal);
  }
  errno = saved_errno;
}

}  // namespace

TerminalDevice::TerminalDevice() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    throw TerminalError(std::string("no terminal to play in: cannot open /dev/tty: ") +
                        std::strerror(errno));
  }
  if (!::isatty(fd_)) {
    ::close(fd_);
    fd_ = -1;
    throw TerminalError("no terminal to play in: /dev/tty is not a terminal");
  }
}

TerminalDevice::~TerminalDevice() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<int, int> TerminalDevice::size() const {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  return {80, 24};
}

bool TerminalDevice::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      if (stop_signal() != 0) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

RawMode::RawMode(const TerminalDevice& terminal) {
  if (g_active) throw TerminalError("the terminal is already in use by this program");
  if (::tcgetattr(terminal.fd(), &g_saved) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  g_fd = terminal.fd();
  g_raw = g_saved;
  g_raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g_raw.c_cflag |= CS8;
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  g_redraw = 1;

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  std::size_t i = 0;
  for (int s : kFatalSignals) ::sigaction(s, &action, &g_previous[i++]);
  for (int s : kOtherSignals) ::sigaction(s, &action, &g_previous[i++]);

  g_active = 1;
  if (::tcsetattr(g_fd, TCSAFLUSH, &g_raw) != 0) {
    const int error = errno;
    g_active = 0;
    i = 0;
    for (int s : kFatalSignals) ::sigaction(s, &g_previous[i++], nullptr);
    for (int s : kOtherSignals) ::sigaction(s, &g_previous[i++], nullptr);
    throw TerminalError(std::string("cannot put the terminal into raw mode: ") +
                        std::strerror(error));
  }
  set_urgent_cleanup(leave_terminal_at_once);
  raw_write(kEnter);
}

RawMode::~RawMode() {
  // Signals are held off while the terminal is given back, so that no handler sees it half done.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  leave_terminal();
  g_active = 0;
  set_urgent_cleanup(nullptr);
  std::size_t i = 0;
  for (int s : kFatalSignals) ::sigaction(s, &g_previous[i++], nullptr);
  for (int s : kOtherSignals) ::sigaction(s, &g_previous[i++], nullptr);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool RawMode::take_redraw() {
  if (g_redraw == 0) return false;
  g_redraw = 0;
  return true;
}

}  // namespace sp
