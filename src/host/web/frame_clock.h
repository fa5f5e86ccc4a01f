// The page's frame clock: the emulated frames against the browser's animation-frame clock.
// Frame n is on the screen from its own time until frame n + 1's; the page can only show what
// is due at an animation frame, so frames are dropped or repeated on the screen, never in the
// emulation. After a stall (a hidden tab, a busy page) the clock starts again from now instead
// of racing through the frames it missed, as the window does.
#pragma once

#include "pc/types.h"

namespace sp {

class FrameClock {
 public:
  enum class Step {
    kShowAndWait,  // show this frame and wait for the next animation frame
    kShow,         // the clock was restarted: show this frame and go on at once
    kDrop,         // this frame's time is already over: go on without showing it
  };

  // Milliseconds, as the browser's clock gives them; `period` is one emulated frame.
  explicit FrameClock(double period_ms) : period_(period_ms) {}

  // The step for frame `number`, in the wait that presents it, at time `now`.
  Step step(u32 number, double now);

  // A stall longer than this restarts the clock.
  static constexpr double kResyncAfterMs = 250;

 private:
  double period_;
  bool started_ = false;
  double base_time_ = 0;
  u32 base_frame_ = 0;
};

}  // namespace sp
