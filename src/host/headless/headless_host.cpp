/*
 * Passes frame numbers to a progress bar if one was asked for, and otherwise does nothing per
 * frame. Keys are left untouched; without end_run, the bar's destructor still ends its line.
 */
#include "host/headless/headless_host.h"

namespace sp {

HeadlessHost::HeadlessHost(const HeadlessOptions& options) {
  if (options.progress != nullptr) {
    progress_ = std::make_unique<ProgressBar>(*options.progress, options.progress_name,
                                              options.frame_limit);
  }
}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::present(const Frame& frame, KeyPort&) {
  if (progress_) progress_->update(frame.number);
}

void HeadlessHost::end_run(const RunResult&) {
  if (progress_) progress_->done();
}

}  // namespace sp
