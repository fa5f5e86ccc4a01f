// The live preview of a show project: the show built in memory plays in the window, and every
// change to the project's files builds it again and plays the new build from the frame the old
// one had reached. The emulated frame counter is the show's only clock and a run is exact, so a
// frame is reached by playing the show from its start, unseen, as fast as the machine goes: a
// restart and a step back are replays, which take milliseconds.
//
// The keys a person gives the show are kept with their frames; a replay delivers again those up
// to the frame it reaches, so the show is where it was (after Esc, in its closing), and drops the
// later ones. Home starts afresh without any.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/window.h"
#include "run/core.h"
#include "run/host.h"
#include "run/key_list.h"
#include "show/show_file.h"

namespace sp::showtool {

// One build of the project, as the preview takes it.
struct PreviewBuild {
  struct Message {
    bool error = false;  // else a warning
    std::string line;    // "FILE[:LINE:COLUMN]: what", a line for standard error
    bool operator==(const Message&) const = default;
  };
  std::vector<u8> executable;     // empty: the build failed, or gave a show that cannot play
  std::string error;              // then why, in one line (the title and the window's notice)
  std::vector<Message> messages;  // what the build said, in its order
  std::vector<std::filesystem::path> inputs;  // the files it read
};

struct PreviewOptions {
  std::string name;  // the project's, for the title and the DOS prompt
  CoreMaker core = make_native_core;
  // The preview ends once it has presented this many frames (for tests); 0: when the window
  // is closed.
  u32 frames = 0;
};

// How far `[` and `]` move: one second of the show.
inline constexpr u32 kPreviewSeekFrames = 70;

// The preview's keys in the window, by their place on the keyboard as every key the show gets:
// Pause, `.`, Home, `[` and `]`. While the preview plays they are its own and never reach the
// show.
enum class PreviewKey { kPause, kStep, kRestart, kBack, kForward };

// The preview's key at the place the emulated keyboard names `key` ("pause", "period", "home",
// "lbracket", "rbracket"), or nothing.
std::optional<PreviewKey> preview_key(std::string_view key);

class Preview : private Host {
 public:
  using Build = std::function<PreviewBuild()>;
  // True once when files of the project changed (a burst of changes counts once).
  using Changed = std::function<bool()>;

  // Builds through `build` when it starts and after every change, and says what it does on
  // `messages`, with each build's messages that are new: the errors that the build before did not
  // have, and the warnings not said since the last good build had them. A failed build's first
  // error shows in the window's notice and title while the last good build plays on.
  Preview(Window& window, Build build, Changed changed, std::ostream& messages,
          PreviewOptions options);

  // Plays till the window is closed, a signal asks the program to end, or the frame count of
  // the options is reached.
  void run();

  // What the preview shows now, for tests.
  u32 frame() const { return frame_; }
  const std::string& title() const { return title_; }
  bool paused() const { return paused_; }
  u32 builds_played() const { return builds_played_; }

 private:
  enum class Request { kNone, kReplay, kQuit };

  void present(const Frame& frame, KeyPort& keys) override;
  bool take_key(std::string_view key, bool repeat);
  void on_key(PreviewKey key);
  void take_changes();
  void rebuild();
  bool say_new_messages(const PreviewBuild& built);
  void idle();
  void replay_from(u32 frame, bool keep_keys);
  void update_title(bool now = false);

  Window& window_;
  Build build_;
  Changed changed_;
  std::ostream& messages_;
  PreviewOptions options_;

  std::optional<ShowFile> show_;  // the last good build
  std::vector<u8> executable_;
  std::string error_;                     // the last build's failure, while it is the latest
  std::vector<std::string> errors_said_;  // the last build's errors, said
  // The warnings said: those of the last good build, and those of the failed builds after it.
  // A failed build may stop before it looks for some, so only a good build tells which are gone.
  std::set<std::string> warnings_said_;
  u32 builds_played_ = 0;

  u32 frame_ = 0;          // the frame on the screen
  u32 target_ = 0;         // frames before this one are played unseen
  bool keep_keys_ = true;  // the replay delivers the keys up to target_ (not after Home)
  bool paused_ = false;
  bool step_ = false;
  bool ended_ = false;  // the run ended: its last screen stays
  std::string ending_;  // how it ended, for the title
  Request request_ = Request::kNone;
  u32 presented_ = 0;
  std::string title_;
  std::string title_status_;  // what the title says besides the frame
  u32 titled_frame_ = 0;
};

}  // namespace sp::showtool
