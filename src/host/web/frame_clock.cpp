/*
 * Judges a frame by when its successor falls due, counted in periods from a base time and frame
 * that a long stall moves forward.
 */
#include "host/web/frame_clock.h"

namespace sp {

FrameClock::Step FrameClock::step(u32 number, double now) {
  if (!started_) {
    started_ = true;
    base_time_ = now;
    base_frame_ = number;
  }
  const double next_due = base_time_ + period_ * static_cast<double>(number + 1 - base_frame_);
  if (now < next_due) return Step::kShowAndWait;
  if (now - next_due > kResyncAfterMs) {
    base_time_ = now;
    base_frame_ = number + 1;
    return Step::kShow;
  }
  return Step::kDrop;
}

}  // namespace sp
