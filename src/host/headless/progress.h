// The progress bar of a headless recording on standard error: frames done of the total, frames
// per second and time left, redrawn in place at most ten times a second.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "pc/types.h"

namespace sp {

// One line of the bar, with no line end: "NAME [#####-----] 120/700 frames 85 fps 0:07 left".
std::string progress_text(const std::string& name, u32 done, u32 total, double seconds);

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, std::string name, u32 total)
      : out_(out), name_(std::move(name)), total_(total) {}
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { done(); }

  // Frame `number` was presented.
  void update(u32 number);
  // Draws the last state and ends the line.
  void done();

 private:
  void draw();
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  std::string name_;
  u32 total_ = 0;
  u32 frames_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
  bool drawn_ = false;
  bool ended_ = false;
};

}  // namespace sp
