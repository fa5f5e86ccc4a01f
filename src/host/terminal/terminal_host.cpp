/*
 * Runs the show in the terminal one frame at a time: present() draws the frame unless it is late,
 * then spends the time left before the next one waiting for key bytes. Those go from read()
 * through the decoder into keys_, and from there as set 1 bytes to the KeyPort. Ctrl+C and a lost
 * terminal become stop requests and leave present() as HostQuit; end_run() then gives the terminal
 * back before it reports the stop. begin_run() must come first, since present() works on the Run
 * it makes.
 */
#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/frame_pacer.h"
#include "host/terminal/cell_picture.h"
#include "host/terminal/key_decoder.h"
#include "screen/end_screen.h"

namespace sp {

using Clock = FramePacer::Clock;

// One run in the terminal: raw mode while it lives; draws the frames and reads the keys.
class TerminalHost::Run {
 public:
  Run(const TerminalDevice& device, const TerminalOptions& options)
      : raw_(device), device_(device), options_(options) {
    picture_.set_style(options.picture);
  }

  void present(const Frame& frame, KeyPort& keys) {
    check_ending();
    if (pacer_.present(frame.number)) draw(frame.video);  // otherwise too late to be seen
    wait_until(pacer_.next_due(), keys);
  }

 private:
  void check_ending() const {
    if (stop_signal() != 0) throw HostQuit{};
  }

  void draw(const VideoState& video) {
    std::string out;
    // RawMode's constructor sets the flag, so the first draw also passes here and the picture has
    // its size before it is drawn.
    if (RawMode::take_redraw()) {
      const auto [columns, rows] = device_.size();
      picture_.resize(columns, rows);
      out += "\x1b[0m\x1b[2J";
    }
    screen_.take(video, ComposeOptions{options_.font});
    picture_.draw(screen_, out);
    if (out.empty()) return;
    // Synchronised output: terminals that know it show the frame whole, the others ignore it.
    if (!device_.write_all("\x1b[?2026h" + out + "\x1b[?2026l")) {
      request_stop(SIGHUP);  // the terminal is gone, unless a signal came first
      check_ending();
    }
  }

  void wait_until(Clock::time_point deadline, KeyPort& keys) {
    for (;;) {
      check_ending();
      auto now = Clock::now();
      // Done before the deadline check, so an overdue Esc is delivered even when the frame has no
      // time left.
      if (decoder_.pending() && now - last_byte_ >= options_.escape_timeout) {
        decoder_.time_out(keys_);
        deliver(keys);
      }
      if (now >= deadline) return;
      auto timeout = deadline - now;
      if (decoder_.pending()) {
        // Wake early enough to settle a waiting Esc: with 14 ms to the deadline, a 30 ms escape
        // timeout and the last byte 25 ms old, the wait is 5 ms.
        timeout = std::min<Clock::duration>(timeout, last_byte_ + options_.escape_timeout - now);
      }
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
      timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd fd{device_.fd(), POLLIN, 0};
      const int ready = ::ppoll(&fd, 1, &wait, nullptr);
      if (ready <= 0) continue;  // the time is up, or a signal: look again
      // POLLIN goes first when it comes together with a hang-up, so bytes already sent are still
      // read; the end then shows in a later pass.
      if ((fd.revents & POLLIN) == 0) {
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) request_stop(SIGHUP);
        continue;
      }
      u8 bytes[256];
      const ssize_t n = ::read(device_.fd(), bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        request_stop(SIGHUP);  // the terminal is gone
        continue;
      }
      last_byte_ = Clock::now();
      for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i], keys_);
      deliver(keys);
    }
  }

  void deliver(KeyPort& port) {
    for (const TerminalKey& key : keys_) {
      // Raw mode switches ISIG off, so the kernel makes no SIGINT from this key. Keys typed before
      // it in the same batch have been sent, later ones are dropped.
      if (key.ctrl && !key.alt && !key.shift && key.name == "c") {
        keys_.clear();
        request_stop(SIGINT);  // Ctrl+C: an interrupt, as in a shell
        throw HostQuit{};
      }
      for (u8 byte : key_stroke_bytes(key)) port.send(byte);
    }
    keys_.clear();
  }

  // The first member, so raw mode is entered before the others are built and left after they are
  // gone.
  RawMode raw_;
  const TerminalDevice& device_;
  const TerminalOptions& options_;
  CellPicture picture_;
  ScanOut screen_;
  KeyDecoder decoder_;
  std::vector<TerminalKey> keys_;
  FramePacer pacer_;
  // Read only while the decoder is pending, thus after a byte has set it.
  Clock::time_point last_byte_{};
};

bool terminal_available() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  try {
    TerminalDevice device;
    return true;
  } catch (const TerminalError&) {
    return false;
  }
}

TerminalHost::TerminalHost(TerminalOptions options) : options_(std::move(options)) {}

// Defined here because unique_ptr needs the complete Run to delete it.
TerminalHost::~TerminalHost() = default;

void TerminalHost::begin_run() {
  exit_text_shown_ = false;
  run_ = std::make_unique<Run>(device_, options_);
}

void TerminalHost::present(const Frame& frame, KeyPort& keys) {
  run_->present(frame, keys);
}

void TerminalHost::end_run(const RunResult& result) {
  run_.reset();  // the terminal is given back
  // After the reset, so the exception finds the terminal given back; before the text screen, which
  // a stopped run does not get.
  throw_if_stopped();
  if (result.exited()) {
    const int columns = device_.size().first;
    device_.write_all(ansi_text_screen(result.screen.vram, result.screen.dac, result.cursor_row,
                                       result.cursor_column, columns, options_.text));
    exit_text_shown_ = ::isatty(STDOUT_FILENO) != 0;
  }
}

}  // namespace sp
