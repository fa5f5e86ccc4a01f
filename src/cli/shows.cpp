#include "cli/shows.h"

#include <utility>
#include <vector>

#include "builtin/builtin_show.h"
#include "files/read_file.h"
#include "pc/machine.h"
#include "run/exit_status.h"
#include "run/session.h"
#include "show/validate.h"

namespace sp {
namespace {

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
  const bool builtin = path.empty();
  show.label = builtin ? "the built-in show" : path == "-" ? "standard input" : path.string();
  show.program_name = name.empty() ? default_program_name(path) : dos_program_name(name);
  ShowFileBytes bytes;
  if (builtin) {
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
  try {
    show.file = parse_show_file(bytes.bytes, bytes.goes_on);
  } catch (const MalformedShow& e) {
    for (const auto& problem : e.problems()) messages << show.label << ": " << problem << "\n";
    const std::string first = e.problems().empty() ? "malformed" : e.problems().front();
    throw ShowRefused{kExitMalformed, show.label + ": " + first};
  }
  const auto findings = validate_show_file(show.file);
  std::string first_error;
  for (const auto& f : findings) {
    const bool warning = f.kind == Finding::Kind::kWarning;
    messages << show.label << ": " << (warning ? "warning: " : "") << f.text << "\n";
    if (!warning && first_error.empty()) first_error = f.text;
  }
  show.valid = first_error.empty();
  if (!show.valid && !force) {
    messages << show.label << ": refused; --force plays it anyway\n";
    throw ShowRefused{kExitMalformed, show.label + ": refused: " + first_error};
  }
  return show;
}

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
  return std::exchange(next_, std::nullopt);
}

LastRun play_dropped_shows(OpenShow show, RunResult result, ShowDrops& drops, Host& window,
                           const std::function<void(const OpenShow&)>& starting, CoreMaker core) {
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
