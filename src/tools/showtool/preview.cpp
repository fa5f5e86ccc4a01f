#include "tools/showtool/preview.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "pc/pc.h"
#include "run/session.h"
#include "run/stop_signals.h"
#include "util/text.h"

namespace sp::showtool {
namespace {

// While paused or holding a finished run's screen, how long one look at the window waits for
// its events before the project's files are looked at again.
constexpr int kIdleWaitMs = 50;

// While the show plays, the frame number in the title moves on ten times a second.
constexpr u32 kTitleFrames = 7;

// The keys of `delivered` at frames up to `last`.
KeySchedule keys_up_to(const KeySchedule& delivered, u32 last) {
  KeySchedule keys;
  keys.before_start = delivered.before_start;
  for (const auto& [frame, bytes] : delivered.at_frame) {
    if (frame > last) break;
    keys.at_frame.emplace(frame, bytes);
  }
  return keys;
}

}  // namespace

std::optional<PreviewKey> preview_key(std::string_view key) {
  if (key == "pause") return PreviewKey::kPause;
  if (key == "period") return PreviewKey::kStep;
  if (key == "home") return PreviewKey::kRestart;
  if (key == "lbracket") return PreviewKey::kBack;
  if (key == "rbracket") return PreviewKey::kForward;
  return std::nullopt;
}

Preview::Preview(Window& window, Build build, Changed changed, std::ostream& messages,
                 PreviewOptions options)
    : window_(window),
      build_(std::move(build)),
      changed_(std::move(changed)),
      messages_(messages),
      options_(std::move(options)) {}

void Preview::run() {
  window_.set_host_keys(
      [this](std::string_view key, bool repeat) { return take_key(key, repeat); });
  rebuild();
  update_title(true);
  KeySchedule delivered;  // the keys that reached the show in the run before
  while (request_ != Request::kQuit) {
    if (!show_) {  // no build has played yet: wait for one
      idle();
      continue;
    }
    SessionOptions options;
    options.frame_limit = std::numeric_limits<u32>::max();
    if (keep_keys_) options.keys = keys_up_to(delivered, target_);
    options.program_name = dos_program_name(options_.name);
    options.core = options_.core;
    request_ = Request::kNone;
    keep_keys_ = true;
    ended_ = false;
    RunResult result;
    {
      Session session(*show_, std::move(options));
      session.add_host(this);
      result = session.run();
    }
    delivered = result.keys;
    if (request_ != Request::kNone) continue;
    if (result.end == RunResult::End::kHostQuit) break;  // a signal asks the program to end
    // The show ended by itself: its last screen stays, and a change or a key plays it again.
    ended_ = true;
    paused_ = false;
    frame_ = result.frames;
    ending_ = result.end == RunResult::End::kHalted ? "halted: " + result.halted
                                                    : "the show has ended (Home plays it again)";
    window_.show_screen(result.screen.view(), result.frames);
    update_title(true);
    while (request_ == Request::kNone) idle();
  }
  window_.set_host_keys(nullptr);
}

void Preview::present(const Frame& frame, KeyPort& keys) {
  if (frame.number < target_) return;  // played unseen, toward the frame to show
  frame_ = frame.number;
  try {
    window_.present(frame, keys);
  } catch (const HostQuit&) {
    request_ = Request::kQuit;  // the window was closed
    throw;
  }
  ++presented_;
  if (options_.frames != 0 && presented_ >= options_.frames) request_ = Request::kQuit;
  if (request_ == Request::kNone) take_changes();
  update_title();
  while (paused_ && request_ == Request::kNone && target_ <= frame_) {
    if (std::exchange(step_, false)) break;
    idle();
  }
  if (request_ != Request::kNone) throw HostQuit{};
}

bool Preview::take_key(std::string_view name, bool repeat) {
  const auto key = preview_key(name);
  if (!key) return false;
  // Held, `.`, `[` and `]` go on stepping as the key repeats.
  const bool repeats =
      *key == PreviewKey::kStep || *key == PreviewKey::kBack || *key == PreviewKey::kForward;
  if (!repeat || repeats) on_key(*key);
  return true;
}

void Preview::on_key(PreviewKey key) {
  using Key = PreviewKey;
  switch (key) {
    case Key::kPause:
      if (!ended_) paused_ = !paused_;
      break;
    case Key::kStep:
      if (ended_) break;
      if (paused_) {
        step_ = true;
      } else {
        paused_ = true;
      }
      break;
    case Key::kRestart:
      replay_from(0, false);
      break;
    case Key::kBack:
      replay_from(frame_ > kPreviewSeekFrames ? frame_ - kPreviewSeekFrames : 0, true);
      break;
    case Key::kForward:
      // Ahead in the same run: the same frames a replay would give.
      if (!ended_ && request_ == Request::kNone) target_ = frame_ + kPreviewSeekFrames;
      break;
  }
  update_title(true);
}

void Preview::take_changes() {
  if (changed_()) rebuild();
}

void Preview::rebuild() {
  PreviewBuild built = build_();
  const bool said = say_new_messages(built);
  if (built.executable.empty()) {
    if (said) {
      messages_ << "showtool preview: "
                << (show_ ? "the last good build plays on"
                          : "nothing plays until the project builds")
                << "\n";
    }
    error_ = built.error;
    window_.set_notice(error_);
    update_title(true);
    return;
  }
  const bool was_failing = !error_.empty();
  error_.clear();
  window_.set_notice("");
  if (show_ && built.executable == executable_) {
    if (was_failing) messages_ << "showtool preview: builds again, the same show as playing\n";
    update_title(true);
    return;
  }
  show_ = parse_show_file(built.executable);
  executable_ = std::move(built.executable);
  ++builds_played_;
  const u32 from = builds_played_ == 1 ? 0 : frame_;
  messages_ << "showtool preview: built " << with_commas(executable_.size())
            << " bytes; playing from frame " << with_commas(from) << std::endl;
  replay_from(from, true);
}

// Says the messages of `built` that are new, and after a good build how many of the warnings
// said before are gone; true when it said any.
bool Preview::say_new_messages(const PreviewBuild& built) {
  const auto new_message = [&](const PreviewBuild::Message& m) {
    return m.error
               ? std::find(errors_said_.begin(), errors_said_.end(), m.line) == errors_said_.end()
               : !warnings_said_.contains(m.line);
  };
  bool said = false;
  for (const PreviewBuild::Message& m : built.messages) {
    if (!new_message(m)) continue;
    messages_ << m.line << "\n";
    said = true;
  }
  errors_said_.clear();
  std::set<std::string> warnings;
  for (const PreviewBuild::Message& m : built.messages) {
    if (m.error) {
      errors_said_.push_back(m.line);
    } else {
      warnings.insert(m.line);
    }
  }
  if (built.executable.empty()) {
    warnings_said_.merge(warnings);
    return said;
  }
  std::size_t gone = 0;
  for (const std::string& line : warnings_said_) gone += warnings.contains(line) ? 0 : 1;
  if (gone != 0) {
    messages_ << "showtool preview: " << with_commas(gone)
              << (gone == 1 ? " earlier warning is gone" : " earlier warnings are gone") << " ("
              << (warnings.empty()       ? std::string("none remain")
                  : warnings.size() == 1 ? std::string("1 remains")
                                         : with_commas(warnings.size()) + " remain")
              << ")\n";
    said = true;
  }
  warnings_said_ = std::move(warnings);
  return said;
}

void Preview::idle() {
  try {
    window_.idle(kIdleWaitMs);
  } catch (const HostQuit&) {
    request_ = Request::kQuit;  // the window was closed
    return;
  }
  if (stop_signal() != 0) {
    request_ = Request::kQuit;
    return;
  }
  take_changes();
  update_title();
}

void Preview::replay_from(u32 frame, bool keep_keys) {
  if (request_ == Request::kQuit) return;
  target_ = frame;
  keep_keys_ = keep_keys;
  request_ = Request::kReplay;
}

void Preview::update_title(bool now) {
  std::string status;
  if (ended_) {
    status = " - " + ending_;
  } else if (paused_) {
    status = " - paused";
  }
  if (!error_.empty()) status += " - " + error_;
  // While the show plays, the frame number moves on only every few frames.
  if (!now && status == title_status_ && !paused_ && !ended_ && frame_ >= titled_frame_ &&
      frame_ - titled_frame_ < kTitleFrames) {
    return;
  }
  std::string title = "showtool preview: " + options_.name;
  if (show_) title += " - frame " + with_commas(frame_);
  title += status;
  title_status_ = status;
  titled_frame_ = frame_;
  if (title == title_) return;
  title_ = std::move(title);
  window_.set_title(title_);
}

}  // namespace sp::showtool
