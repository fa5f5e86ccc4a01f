/*
 * Carries out showtool's info, check, sheet, extract, build and preview commands. A SHOW argument
 * goes through open_show, which takes a file, standard input or a project folder and yields a
 * parsed ShowFile. Folders are built by build_project_in, which works in memory, so check, build
 * and preview judge the same kind of result. Commands that write files do so last, after the tests
 * that can refuse. The returned int is the exit status: kExitHostFailed for trouble with files or
 * folders, kExitMalformed for a mistake in the show.
 */
#include "tools/showtool/commands.h"

#include <memory>
#include <optional>
#include <sstream>

#include "authoring/project_build.h"
#include "authoring/show_project.h"
#include "authoring/warnings.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "pc/pc.h"
#include "run/exit_status.h"
#include "show/open_show.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "tools/showtool/contact_sheet.h"
#include "tools/showtool/folder_watch.h"
#include "tools/showtool/png_io.h"
#include "tools/showtool/project_folder.h"
#include "tools/showtool/show_summary.h"
#include "util/text.h"

namespace sp::showtool {

using namespace authoring;
namespace {

namespace fs = std::filesystem;

// A SHOW of "-" is read from standard input.
bool is_standard_input(const std::string& path) {
  // Only the exact string counts, so a file really named "-" has to be given as "./-".
  return path == "-";
}

// A project folder built in memory: the build, the exit status it gives when it has no show
// (kExitHostFailed: a file cannot be read; kExitMalformed: a mistake), and the files it read.
struct FolderBuild {
  ProjectBuild build;
  // Has a meaning only while build.executable is empty; a show that was built but fails check
  // leaves it at kExitOk.
  int status = kExitOk;
  std::vector<fs::path> inputs;
};

// Builds the show of the project in `dir` (with the header and code of `template_show`, if
// any) without writing anything.
FolderBuild build_project_in(const fs::path& dir, const ShowFile* template_show, bool nearest,
                             bool force, const std::string& label) {
  // An empty build.executable is the sign of failure, and callers test it before they use the
  // show.
  FolderBuild result;
  std::error_code ec;
  // With an error code this gives false instead of throwing, so a missing path, a plain file and
  // an unreachable folder all end here.
  if (!fs::is_directory(dir, ec)) {
    result.build.messages.push_back({true, "showtool: " + dir.string() + " is not a folder"});
    result.status = kExitHostFailed;
    return result;
  }
  // Joining an empty name ends the path with a separator ("demo" becomes "demo/"), so a file name
  // can follow it directly.
  result.build = build_show(folder_reader(dir), libpng_codec(), template_show,
                            ProjectBuildOptions{nearest, force, label, (dir / "").string()});
  if (result.build.executable.empty()) {
    result.status = result.build.unreadable ? kExitHostFailed : kExitMalformed;
  }
  // Filled in after a failed build too: preview_build hands the list on whether or not there is a
  // show.
  for (const auto& name : result.build.inputs) result.inputs.push_back(dir / name);
  return result;
}

// A project folder's show, built in memory as build would (a show that fails check too, so that
// its findings can be told); on failure prints the build's messages and sets `status`.
std::optional<ShowFile> open_project(const fs::path& dir, std::ostream& err, int& status,
                                     ProjectBuild* build = nullptr) {
  FolderBuild folder = build_project_in(dir, nullptr, false, true, dir.string());
  if (folder.build.executable.empty()) {
    for (const auto& m : folder.build.messages) err << m.line << "\n";
    status = folder.status;
    return std::nullopt;
  }
  ShowFile file = parse_show_file(folder.build.executable);
  // Moved only after parse_show_file has read the executable out of it. Messages of a successful
  // build are not printed here; a caller that wants them passes `build`.
  if (build != nullptr) *build = std::move(folder.build);
  return file;
}

// The test for "-" comes first, so standard input wins even where a folder has that name.
bool is_folder(const std::string& path) {
  std::error_code ec;
  return !is_standard_input(path) && fs::is_directory(path, ec);
}

// Reads and parses a show; on failure prints why and sets `status`.
std::optional<ShowFile> open_show(const std::string& path, std::ostream& err, int& status) {
  if (is_folder(path)) return open_project(path, err, status);
  std::string error;
  const auto bytes =
      is_standard_input(path) ? read_show_standard_input(error) : read_show_file_bytes(path, error);
  if (!bytes) {
    err << show_label(path) << ": cannot read: " << error << "\n";
    status = kExitHostFailed;
    return std::nullopt;
  }
  OpenedShow opened = open_show_bytes(bytes->bytes, bytes->goes_on, show_label(path), false);
  // Printed whether or not the show opened, so text in `err` alone does not mean failure; the
  // empty optional does.
  for (const auto& line : opened.lines()) err << line << "\n";
  if (!opened.file) status = kExitMalformed;
  return std::move(opened.file);
}

// Compares the files themselves, not their spelling, so "a.exe", "./a.exe" and a link to it are
// all the same file. An output that does not exist yet is never the same as an input.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

}  // namespace

int info_command(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  // With `json` the messages are caught here first, because a failure puts one of them into the
  // JSON as well; they still reach `err` below.
  std::ostringstream why;
  const auto file = open_show(path, json ? why : err, status);
  if (json) err << why.str();
  if (!file) {
    if (!json) return status;
    std::string error = why.str();
    error = error.substr(0, error.find('\n'));  // its first line, without the file's name
    // Finding `lead` at position 0 is a prefix test: "a.exe: cannot read: REASON" becomes "cannot
    // read: REASON", while a line that does not start with the label stays whole.
    if (const std::string lead = show_label(path) + ": "; error.rfind(lead, 0) == 0) {
      error.erase(0, lead.size());
    }
    write_info_json_error(show_label(path), status, error, out);
    return status;
  }
  const ShowSummary summary = summarise_show(show_label(path), *file);
  if (json) {
    write_info_json(summary, out);
  } else {
    write_info_text(summary, out);
  }
  return kExitOk;
}

// The authoring warnings of a show.
std::vector<Finding> authoring_findings(const ShowFile& file) {
  // The warnings are drawn from a show as it lies in memory, not from its file, so it is loaded
  // into a scratch Pc that is dropped on return.
  Pc pc;
  load_show(pc, file);
  return authoring_warnings(ShowImage(pc.memory()));
}

// Goes through every show even after one fails, and returns a single status for them all.
int check_command(const std::vector<std::string>& shows, bool strict, std::ostream& out,
                  std::ostream& err) {
  bool failed = false;
  bool unreadable = false;
  for (const auto& path : shows) {
    int status = kExitOk;
    ProjectBuild build;
    // Failures to open are written to `out` like the findings, so the report is one stream in the
    // order of `shows`.
    const auto file =
        is_folder(path) ? open_project(path, out, status, &build) : open_show(path, out, status);
    if (!file) {
      failed |= status == kExitMalformed;
      unreadable |= status == kExitHostFailed;
      continue;
    }
    // The build's messages already hold the findings, so validate_show_file is not run on a folder
    // here. A mere warning fails the check only under `strict`.
    if (is_folder(path)) {  // the findings at the lines of show.toml and the script
      for (const auto& m : build.messages) out << m.line << "\n";
      if (build.messages.empty()) out << path << ": ok\n";
      failed |= build.fails_check || build.breaks_in_play || (strict && build.warned);
      continue;
    }
    auto findings = validate_show_file(*file);
    for (auto& f : authoring_findings(*file)) findings.push_back(std::move(f));
    for (const auto& f : findings) out << finding_line(show_label(path), f) << "\n";
    if (findings.empty()) out << show_label(path) << ": ok\n";
    // Without `strict` only errors count; with it a single warning is enough.
    failed |= has_errors(findings) || (strict && !findings.empty());
  }
  (void)err;
  // A faulty show outranks an unreadable one: with one of each, the status is kExitMalformed.
  return failed ? kExitMalformed : unreadable ? kExitHostFailed : kExitOk;
}

int sheet_command(const std::string& show_path, const fs::path& output, std::ostream& out,
                  std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(show_path, err, status);
  if (!file) return status;
  // Tested before the output is opened, since writing would replace the show.
  if (same_file(output, show_path)) {
    err << "showtool: " << output.string() << " is the show; no command writes its input\n";
    return kExitHostFailed;
  }
  const std::vector<u8> png = contact_sheet_png(*file);
  try {
    OutputFile file_out(output);
    file_out.stream().write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    file_out.commit();
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "wrote the sheet of " << show_path << " to " << output.string() << "\n";
  return kExitOk;
}

// `force` lifts only the rule about emptiness; a path that exists and is no folder is refused
// regardless. A path that does not exist passes, and making it is left to the caller. `force_also`
// continues the hint about --force.
bool project_folder_ok(const fs::path& dir, bool force, const std::string& command,
                       const std::string& force_also, std::ostream& err) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return false;
  }
  // is_empty gives false on an error, so a folder that cannot be listed counts as not empty.
  if (fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !force) {
    err << "showtool: " << dir.string() << " is not empty; " << command
        << " writes only into an empty or new folder (--force writes into it anyway" << force_also
        << ")\n";
    return false;
  }
  return true;
}

// The show is opened before the folder is touched, so one that cannot be read leaves no new folder
// behind.
int extract_command(const std::string& show_path, const fs::path& dir, bool force,
                    std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(show_path, err, status);
  if (!file) return status;
  if (!project_folder_ok(dir, force, "extract", "", err)) return kExitHostFailed;
  const ProjectFiles project = extract_project(*file, libpng_codec());
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The error code decides, not the return value, which is false for a folder that already exists.
  if (ec) {
    err << "showtool: cannot make " << dir.string() << ": " << ec.message() << "\n";
    return kExitHostFailed;
  }
  // All names are compared before the first file is written, so a refusal leaves the files in the
  // folder as they were. Standard input has no path to compare.
  for (const auto& [name, bytes] : project.files) {
    if (!is_standard_input(show_path) && same_file(dir / name, show_path)) {
      err << "showtool: " << (dir / name).string() << " is the show being extracted\n";
      return kExitHostFailed;
    }
  }
  try {
    write_files(dir, project.files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "extracted " << show_label(show_path) << " into " << dir.string() << ":";
  for (const auto& [name, bytes] : project.files) out << " " << name;
  out << "\n";
  return kExitOk;
}

// Builds in memory, then lets each reason to refuse return before the output is opened, so a
// refused build leaves an existing output untouched.
int build_command(const fs::path& dir, const fs::path& output, const BuildCommandOptions& options,
                  std::ostream& out, std::ostream& err) {
  const std::string& template_path = options.template_show;
  int status = kExitOk;
  std::optional<ShowFile> template_show;
  if (!template_path.empty()) {
    template_show = open_show(template_path, err, status);
    if (!template_show) return status;
  }
  const FolderBuild folder = build_project_in(dir, template_show ? &*template_show : nullptr,
                                              options.nearest, options.force, output.string());
  const ProjectBuild& built = folder.build;
  const auto say_all = [&] {
    for (const auto& m : built.messages) err << m.line << "\n";
  };
  if (built.executable.empty()) {
    say_all();
    return folder.status;
  }
  // The template is read by this command, not by the project build, so it has to be added to the
  // list by hand.
  std::vector<fs::path> inputs = folder.inputs;
  if (!template_path.empty()) inputs.emplace_back(template_path);
  for (const auto& input : inputs) {
    if (same_file(input, output)) {
      err << "showtool: " << output.string() << " is an input of the build (" << input.string()
          << "); no command writes its input\n";
      return kExitUsage;
    }
  }
  // Said before the refusals below, so the reasons stand above the "not written" line; a
  // successful build shows its warnings here too.
  say_all();
  if (built.fails_check && !options.force) {
    err << output.string()
        << ": not written; the show would fail check (--force writes it "
           "anyway)\n";
    return kExitMalformed;
  }
  if (built.breaks_in_play && !options.force) {
    err << output.string()
        << ": not written; the show would break as it plays (--force writes it anyway)\n";
    return kExitMalformed;
  }
  // `force` does not lift this one: with both options set, a show with a warning is still not
  // written.
  if (options.strict && built.warned) {
    err << output.string() << ": not written; --strict makes warnings errors\n";
    return kExitMalformed;
  }
  try {
    OutputFile file(output);
    file.stream().write(reinterpret_cast<const char*>(built.executable.data()),
                        std::streamsize(built.executable.size()));
    file.commit();
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  out << "built " << output.string() << " (" << with_commas(built.executable.size())
      << " bytes) from " << dir.string()
      << (template_path.empty() ? ""
                                : " with the header and "
                                  "code of " +
                                      template_path)
      << "\n";
  return kExitOk;
}

// The result holds either an executable or an error text. The refusals are those of build_command,
// except that `options.force` is not consulted, so a show that fails check is never previewed.
PreviewBuild preview_build(const fs::path& dir, const ShowFile* template_show,
                           const BuildCommandOptions& options) {
  FolderBuild folder = build_project_in(dir, template_show, options.nearest, false, dir.string());
  ProjectBuild& built = folder.build;
  PreviewBuild preview;
  const ProjectBuild::Message* first_error = nullptr;
  const ProjectBuild::Message* first_warning = nullptr;
  for (const auto& m : built.messages) {
    preview.messages.push_back({m.error, m.line});
    // Refers to one of the two pointers, so the first message of each kind is kept: after warning,
    // error, error, first_error is the second message. The pointers lead into built.messages,
    // which must not change until they have been used.
    auto& first = m.error ? first_error : first_warning;
    if (first == nullptr) first = &m;
  }
  if (built.executable.empty() || built.fails_check || built.breaks_in_play) {
    preview.error = "build failed: " + (first_error != nullptr ? first_error->line : "no show");
  } else if (options.strict && built.warned && first_warning != nullptr) {
    preview.error = "build failed (--strict): " + first_warning->line;
  } else {
    preview.executable = std::move(built.executable);
  }
  preview.inputs = std::move(folder.inputs);
  return preview;
}

int preview_command(const fs::path& dir, const PreviewCommandOptions& options,
                    const OpenWindow& open_window, std::ostream& err) {
  int status = kExitOk;
  std::optional<ShowFile> template_show;
  if (!options.build.template_show.empty()) {
    // Read once, before the window opens, and reused for every rebuild; a later change to the
    // template's file is not picked up.
    template_show = open_show(options.build.template_show, err, status);
    if (!template_show) return status;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return kExitHostFailed;
  }
  // The full path is needed for its last part: "." has no useful name, but resolved to
  // "/work/demo" it gives "demo" for preview_options.name.
  const fs::path folder = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  try {
    // Made before the window, so a folder that cannot be watched ends the command without opening
    // one.
    FolderWatch watch(dir);
    // Screenshots (F12) go beside the project's folder, as FOLDER-FRAME.png, not into it.
    const std::unique_ptr<Window> window = open_window(folder);
    PreviewOptions preview_options;
    preview_options.name = folder.filename().string();
    preview_options.core = options.core;
    preview_options.frames = options.frames;
    // The callbacks hold references to `watch`, `template_show` and the options, so these must
    // outlive the Preview; being declared earlier, they are destroyed after it.
    Preview preview(
        *window,
        [&] {
          return preview_build(dir, template_show ? &*template_show : nullptr, options.build);
        },
        [&] { return watch.changed(); }, err, preview_options);
    preview.run();
  } catch (const FolderWatchError& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  } catch (const WindowError& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  return kExitOk;
}

}  // namespace sp::showtool
