// The signals that ask the program to end: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE. One rule
// in every host: while a StopSignals lives, such a signal is noted, the run stops at its next
// frame (Session ends it as a host's quit), whatever it was writing is discarded with its
// temporary files as the front end unwinds, the terminal is given back, and then the program
// ends by that same signal (end_by_signal), so that the shell sees 128 + its number. The trace
// of an interrupted run is not kept. A second such signal before the run stopped ends the
// program at once, the terminal given back first.
#pragma once

namespace sp {

// The program was asked to end by a signal (or by Ctrl+C typed into the terminal host); its
// outputs are discarded on the way out. end_by_signal(signal) then ends it.
struct EndedBySignal {
  int signal = 0;
};

class StopSignals {
 public:
  StopSignals();  // a signal ignored when the program started stays ignored
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();
};

// The signal that asked the program to end, or 0.
int stop_signal();

// Asks the program to end as if `signal` had come (Ctrl+C typed into the terminal, the terminal
// gone).
void request_stop(int signal);

// Throws EndedBySignal when a signal asked the program to end.
void throw_if_stopped();

// What a second signal runs before the program ends at once: async-signal-safe only (the
// terminal host gives the terminal back). nullptr: nothing.
void set_urgent_cleanup(void (*cleanup)());

// Ends the program by `signal` with its usual effect.
[[noreturn]] void end_by_signal(int signal);

// Raises `signal` again with its default action, unblocked, so that it has its usual effect
// (ends the program, or stops it until SIGCONT, then returns). Async-signal-safe.
void raise_with_default_action(int signal);

}  // namespace sp
