/*
 * Runs a show without a display, with an optional progress bar and optional stopping by signal.
 * The signal handler only sets a flag, which present() checks at each frame and turns into a
 * HostQuit exception, so the run unwinds from ordinary code instead of from the handler.
 */
#include "host/headless_host.h"

#include <signal.h>

#include <atomic>

namespace sp {
namespace {

std::atomic<bool> interrupted_by_signal{false};

extern "C" void note_interrupt(int) {
  interrupted_by_signal = true;
}

}  // namespace

// Catches SIGINT and SIGTERM while it lives.
class HeadlessHost::InterruptCheck {
 public:
  InterruptCheck() {
    // Cleared before the handlers are installed, so that a signal noted for an earlier host does
    // not stop this one.
    interrupted_by_signal = false;
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_int_);
    ::sigaction(SIGTERM, &action, &previous_term_);
  }
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;
  ~InterruptCheck() {
    ::sigaction(SIGINT, &previous_int_, nullptr);
    ::sigaction(SIGTERM, &previous_term_, nullptr);
  }

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

HeadlessHost::HeadlessHost(const HeadlessOptions& options) {
  // Without this object the process keeps its existing signal handling, and interrupted() stays
  // false.
  if (options.stop_on_interrupt) interrupts_ = std::make_unique<InterruptCheck>();
  if (options.progress != nullptr) {
    progress_ = std::make_unique<ProgressBar>(*options.progress, options.progress_name,
                                              options.frame_limit);
  }
}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::present(const Frame& frame, KeyPort&) {
  // Checked before the bar is updated, so the frame that stops the run is not counted.
  if (interrupted()) throw HostQuit{};
  if (progress_) progress_->update(frame.number);
}

void HeadlessHost::end_run(const RunResult&) {
  if (progress_) progress_->done();
}

bool HeadlessHost::interrupted() const {
  return interrupts_ && interrupted_by_signal;
}

}  // namespace sp
