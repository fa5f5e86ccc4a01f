// The shows a showplayer run plays: the one the command line names (a file, standard input or
// the built-in show), opened and validated, and those dropped on the window after it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "run/core.h"
#include "run/host.h"
#include "show/show_file.h"

namespace sp {

// The DOS name of a show read from standard input, unless --name gives another.
inline constexpr const char* kStandardInputShowName = "SHOW";

struct OpenShow {
  std::filesystem::path path;  // empty: the built-in show; "-": standard input
  std::string label;           // how messages name it
  std::string program_name;    // what DOS calls it
  ShowFile file;
  bool valid = true;  // it passed validation (else it plays because of --force)
};

// Why a show does not play: the exit status, and the message that says it in a line (all of
// them went to the messages' stream already).
struct ShowRefused {
  int status;
  std::string reason;
};

// Reads, parses and validates the show at `path` (empty: the built-in show, "-": standard input),
// writing every finding to `messages`, each line naming the show. `name` is what DOS calls it
// (empty: taken from the file's name). Throws ShowRefused for a file that cannot be read, a
// malformed show, or one that breaks the format's limits without `force`.
OpenShow open_show(const std::filesystem::path& path, const std::string& name, bool force,
                   std::ostream& messages);

// The shows dropped on the window: each one offered is opened at once, and the first that opens
// well plays next.
class ShowDrops {
 public:
  // `ignored`: why no dropped show plays (say, a trace is being written), or empty.
  ShowDrops(bool force, std::string ignored, std::ostream& messages)
      : force_(force), ignored_(std::move(ignored)), messages_(messages) {}

  // The window's drop handler: empty when `path` plays next, else why it does not (also said
  // on the messages' stream).
  std::string offer(const std::filesystem::path& path);
  // The show that was taken during the run that just ended, once.
  std::optional<OpenShow> take();

 private:
  bool force_;
  std::string ignored_;
  std::ostream& messages_;
  std::optional<OpenShow> next_;
};

// The last show that played and how its run ended.
struct LastRun {
  OpenShow show;
  RunResult result;
};

// After the run of `show` ended with `result`: plays the show dropped during it, and every show
// dropped during those runs, on `window`, till a run ends without a drop. Only the first run had
// the command line's keys and frame limit: these play with none and the default limit.
// `starting` is told each show before it plays.
LastRun play_dropped_shows(OpenShow show, RunResult result, ShowDrops& drops, Host& window,
                           const std::function<void(const OpenShow&)>& starting, CoreMaker core);

}  // namespace sp
