// The one interface a host implements: whatever shows a run of a show (the headless run, the
// window, the terminal, a recording, the browser page) sees it through these three calls, and
// nothing else of the run.
//
//   begin_run()        a run starts; a host may outlive runs (a window that plays one show
//                      after another), so it sets itself up for each one here
//   present(frame, k)  in the wait that presents each frame, after the frame's scheduled keys
//                      were delivered: the host shows frame.video (valid only during the call)
//                      and may send key bytes back to the emulated keyboard through k; it ends
//                      the run at once by throwing HostQuit
//   end_run(result)    the run has ended: how, its exit code, the final screen, the text the
//                      show wrote to standard output and the keys that reached it (for a host
//                      to show, hold or save)
//
// Only the front end drives a run (`Session::run` with its hosts); the core that plays the show
// (run/core.h) is chosen apart from the hosts, and a host never sees the Pc or the core.
#pragma once

#include <string>
#include <vector>

#include "pc/pc.h"
#include "run/key_list.h"

namespace sp {

// One presented frame: its number (0 for the first) and the display as the wait shows it.
struct Frame {
  u32 number = 0;
  VideoState video;
};

// Where a host sends key bytes: one set 1 scan-code byte at a time into the emulated keyboard
// controller, which raises interrupt 09h for it at once.
class KeyPort {
 public:
  virtual void send(u8 byte) = 0;

 protected:
  ~KeyPort() = default;
};

// How a run ended, and what it left behind.
struct RunResult {
  enum class End {
    kProgramExit,  // the show ended through DOS, with exit_code
    kFrameLimit,   // the wait of the last frame allowed
    kHostQuit,     // a host ended it (the window closed, Ctrl+C)
    kHalted,       // a show played anyway reached a state where the DOS program would hang
  };
  End end = End::kProgramExit;
  u8 exit_code = 0;
  u32 frames = 0;      // frames presented (at a frame limit: the limit)
  std::string halted;  // kHalted: what the DOS program would hang on
  // The display as the run left it: for a show that ended, the final text screen (mode 03h).
  VideoSnapshot screen;
  int cursor_row = 0;
  int cursor_column = 0;
  StandardOutput standard_output;  // the exit text, as DOS printed it
  KeySchedule keys;  // every key byte that reached the keyboard, at the frame that delivered it

  bool exited() const { return end == End::kProgramExit; }
};

// --end-hold: how long a recording, and the window launched from a desktop, keep the final text
// screen after the program has exited, and the longest it may be.
inline constexpr double kDefaultEndHoldSeconds = 3;
inline constexpr double kMaxEndHoldSeconds = 60;

// Thrown by a host from present() to end the run at once (the window was closed, Ctrl+C in a
// terminal).
struct HostQuit {};

// Thrown by a host from present() when what it writes of the run cannot be written: the run ends
// at once, as by HostQuit, and the host says why when it is finished (RecordingHost::finish).
struct HostWriteFailed : HostQuit {};

class Host {
 public:
  virtual ~Host() = default;
  virtual void begin_run() {}
  virtual void present(const Frame& frame, KeyPort& keys) = 0;
  virtual void end_run(const RunResult& result) { (void)result; }
};

}  // namespace sp
