#include "run/stop_signals.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <cstdlib>

namespace sp {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

volatile std::sig_atomic_t g_signal = 0;
void (*volatile g_urgent_cleanup)() = nullptr;
std::array<struct sigaction, kStopSignals.size()> g_previous{};

extern "C" void on_stop_signal(int signal) {
  if (g_signal == 0) {
    g_signal = signal;  // the run stops at its next frame
    return;
  }
  // A second request: the run did not stop in time.
  if (g_urgent_cleanup != nullptr) g_urgent_cleanup();
  raise_with_default_action(signal);
}

}  // namespace

StopSignals::StopSignals() {
  g_signal = 0;
  // No SA_RESTART: a write or wait that blocks returns, so that the run gets to its next frame.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  }
}

int stop_signal() {
  return g_signal;
}

void request_stop(int signal) {
  if (g_signal == 0) g_signal = signal;
}

void throw_if_stopped() {
  if (g_signal != 0) throw EndedBySignal{g_signal};
}

void set_urgent_cleanup(void (*cleanup)()) {
  g_urgent_cleanup = cleanup;
}

void raise_with_default_action(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

void end_by_signal(int signal) {
  raise_with_default_action(signal);
  std::_Exit(128 + signal);  // the signal was ignored before we started: end all the same
}

}  // namespace sp
