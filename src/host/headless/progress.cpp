/*
 * Formats and draws a one-line progress bar. Each update records the frame count but redraws only
 * when enough time has passed, so done() draws once more to show the final count before ending the
 * line.
 */
#include "host/headless/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sp {

std::string progress_text(const std::string& name, u32 done, u32 total, double seconds) {
  constexpr int kWidth = 24;
  // An empty total counts as complete, which avoids dividing by zero. With 120 of 700 frames,
  // 0.171 * 24 is cut to 4 marks.
  const double part = total == 0 ? 1.0 : std::min(1.0, double(done) / total);
  const int filled = static_cast<int>(part * kWidth);
  std::string text = name + " [" + std::string(filled, '#') + std::string(kWidth - filled, '-') +
                     "] " + std::to_string(done) + "/" + std::to_string(total) + " frames";
  if (seconds > 0 && done > 0) {
    const double rate = done / seconds;
    // The comparison keeps the unsigned subtraction from wrapping once done passes total. At 85
    // fps, 580 frames left give 6.8 s, rounded to 0:07.
    const long left = std::lround((total > done ? total - done : 0) / rate);
    char tail[64];
    std::snprintf(tail, sizeof tail, " %.0f fps %ld:%02ld left", rate, left / 60, left % 60);
    text += tail;
  }
  return text;
}

void ProgressBar::update(u32 number) {
  // Frame numbers start at 0, so frame 0 means one frame done.
  frames_ = number + 1;
  const auto now = Clock::now();
  if (!drawn_ || now - last_draw_ >= std::chrono::milliseconds(100)) {
    last_draw_ = now;
    draw();
  }
}

void ProgressBar::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // \r and clear to the end of the line: the bar is redrawn in place.
  out_ << '\r' << progress_text(name_, frames_, total_, seconds) << "\x1b[K" << std::flush;
  drawn_ = true;
}

void ProgressBar::done() {
  // The destructor calls this too, so a second call must print nothing.
  if (ended_) return;
  ended_ = true;
  if (frames_ == 0 && !drawn_) return;
  draw();
  out_ << '\n' << std::flush;
}

}  // namespace sp
