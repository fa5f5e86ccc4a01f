/*
 * Opens shows and plays the ones dropped on the window. open_show() reads, parses and validates,
 * and reports each refusal as a ShowRefused, for the command line's show and for dropped ones
 * alike. ShowDrops holds at most one opened show, which offer() stores and play_dropped_shows()
 * takes once a run has ended.
 */
#include "cli/shows.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "builtin/builtin_show.h"
#include "files/read_file.h"
#include "pc/machine.h"
#include "run/exit_status.h"
#include "run/session.h"
#include "show/open_show.h"
#include "show/validate.h"

namespace sp {
namespace {

// Only the exact path "-" means standard input; "./-" is a file of that name.
std::string default_program_name(const std::filesystem::path& path) {
  if (path.empty()) return machine::kBuiltinShowName;
  if (path == "-") return kStandardInputShowName;
  return dos_program_name(path.string());
}

}  // namespace

OpenShow open_show(const std::filesystem::path& path, const std::string& name, bool force,
                   std::ostream& messages) {
  OpenShow show;
  show.path = path;
  show.label = show_label(path.string());
  show.program_name = name.empty() ? default_program_name(path) : dos_program_name(name);
  ShowFileBytes bytes;
  if (path.empty()) {
    bytes.bytes.assign(builtin_show().begin(), builtin_show().end());
  } else {
    std::string error;
    auto read = path == "-" ? read_show_standard_input(error) : read_show_file_bytes(path, error);
    if (!read) {
      const std::string reason = "cannot read " + show.label + ": " + error;
      messages << "showplayer: " << reason << "\n";
      throw ShowRefused{kExitHostFailed, reason};
    }
    bytes = std::move(*read);
  }
  OpenedShow opened = open_show_bytes(bytes.bytes, bytes.goes_on, show.label, true);
  // Written before either refusal below, so the findings are seen whether or not the show plays.
  for (const auto& line : opened.lines()) messages << line << "\n";
  // `force` does not help here: without a parsed file there is nothing to play.
  if (!opened.file) {
    const std::string first = opened.problems.empty() ? "malformed" : opened.problems.front();
    throw ShowRefused{kExitMalformed, show.label + ": " + first};
  }
  show.file = std::move(*opened.file);
  // Also decides fast_paths in the sessions, so a show played by force runs with them off.
  show.valid = !has_errors(opened.findings);
  if (!show.valid && !force) {
    const auto error =
        std::find_if(opened.findings.begin(), opened.findings.end(),
                     [](const Finding& f) { return f.kind == Finding::Kind::kError; });
    messages << show.label << ": refused; --force plays it anyway\n";
    throw ShowRefused{kExitMalformed, show.label + ": refused: " + finding_text(*error)};
  }
  return show;
}

// A refused file leaves next_ empty, so a later one can still be taken: of a malformed file and
// two good ones, the second plays next and the third is not even opened.
std::string ShowDrops::offer(const std::filesystem::path& path) {
  if (!ignored_.empty()) {
    messages_ << "showplayer: " << path.string() << " dropped and not played: " << ignored_ << "\n";
    return "not played: " + ignored_;
  }
  if (next_) return {};  // another file dropped with the one taken
  try {
    next_ = open_show(path, "", force_, messages_);
    return {};
  } catch (const ShowRefused& refused) {
    return refused.reason;
  }
}

std::optional<OpenShow> ShowDrops::take() {
  // Moving out of an optional would leave it engaged, and offer() would then turn away every later
  // drop; exchange() empties it.
  return std::exchange(next_, std::nullopt);
}

LastRun play_dropped_shows(OpenShow show, RunResult result, ShowDrops& drops, Host& window,
                           const std::function<void(const OpenShow&)>& starting, CoreMaker core) {
  // A drop during session.run() fills `drops` again and keeps the loop going. `show` and `result`
  // are replaced together, so the pair returned belongs to one run; without a drop it is the
  // caller's own.
  while (auto next = drops.take()) {
    show = std::move(*next);
    if (starting) starting(show);
    SessionOptions options;
    options.program_name = show.program_name;
    options.core = core;
    options.fast_paths = show.valid;
    Session session(show.file, std::move(options));
    session.add_host(&window);
    result = session.run();
  }
  return LastRun{std::move(show), std::move(result)};
}

}  // namespace sp
