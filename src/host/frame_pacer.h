// src/host: the hosts, one folder and one library each (headless, window, terminal, record; web,
// the browser host, with its own CMake project), each implementing Host (run/host.h), made by
// showplayer_host in CMakeLists.txt and offered by the command line's table (cli/hosts.cpp). What
// the real-time hosts share is here: their clock.
//
// The clock of a real-time host: frame n of a run is due at the start plus n frame periods. A
// frame that comes after the next one's time is too late to be seen and is dropped from the
// screen (never from the emulation); a host that fell far behind (a dragged window, a stopped
// program, a stalled terminal) goes on from now rather than rush through the frames it missed.
#pragma once

#include <chrono>

#include "pc/machine.h"
#include "pc/types.h"

namespace sp {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // Behind by more than this: start the clock again.
  static constexpr auto kMaxLag = std::chrono::milliseconds(250);

  explicit FramePacer(std::chrono::duration<double> period =
                          std::chrono::duration<double>(1.0 / machine::kFramesPerSecond))
      : period_(period) {}

  void set_period(std::chrono::duration<double> period) { period_ = period; }
  // The next frame starts the clock (a new run).
  void restart() { started_ = false; }

  // Frame `number` is being presented now: true when it is in time to be shown. Wait until
  // next_due() before the emulation goes on.
  bool present(u32 number) {
    const auto now = Clock::now();
    if (!started_ || now > due(number) + kMaxLag) {
      started_ = true;
      base_ = now;
      base_frame_ = number;
    }
    next_due_ = due(number + 1);
    return now < next_due_;
  }

  // When the frame after the one presented is due.
  Clock::time_point next_due() const { return next_due_; }

 private:
  Clock::time_point due(u32 frame) const {
    return base_ + std::chrono::duration_cast<Clock::duration>(
                       period_ * static_cast<double>(frame - base_frame_));
  }

  std::chrono::duration<double> period_;
  bool started_ = false;
  Clock::time_point base_{};
  u32 base_frame_ = 0;
  Clock::time_point next_due_{};
};

}  // namespace sp
