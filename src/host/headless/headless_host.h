// The headless host: no window and no real time, the show as fast as the machine goes. It shows
// nothing itself; it draws a progress bar (progress.h) when asked, that of a recording on a
// terminal.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "host/headless/progress.h"
#include "run/host.h"

namespace sp {

struct HeadlessOptions {
  std::ostream* progress = nullptr;  // where the progress bar is drawn; nullptr: no bar
  std::string progress_name;         // what the bar is of (the recording's file name)
  u32 frame_limit = 0;               // the bar's total
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(const HeadlessOptions& options);
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;
  ~HeadlessHost() override;

  void present(const Frame& frame, KeyPort& keys) override;
  void end_run(const RunResult& result) override;

 private:
  std::unique_ptr<ProgressBar> progress_;
};

}  // namespace sp
