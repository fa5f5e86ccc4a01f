#include "tools/showtool/commands.h"

#include "files/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "dos/dos_player.h"
#include "files/output_file.h"
#include "pc/pc.h"
#include "run/exit_status.h"
#include "show/script_code.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "tools/showtool/authoring_checks.h"
#include "tools/showtool/contact_sheet.h"
#include "tools/showtool/folder_watch.h"
#include "tools/showtool/show_project.h"
#include "tools/showtool/show_summary.h"
#include "util/text.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

// A SHOW of "-" is read from standard input.
bool is_standard_input(const std::string& path) {
  return path == "-";
}

// How messages name a show.
std::string show_label(const std::string& path) {
  return is_standard_input(path) ? "standard input" : path;
}

// Reads and parses a show; on failure prints why and sets `status`.
std::optional<ShowFile> open_show(const std::string& path, std::ostream& err, int& status) {
  std::string error;
  const auto bytes =
      is_standard_input(path) ? read_show_standard_input(error) : read_show_file_bytes(path, error);
  if (!bytes) {
    err << show_label(path) << ": cannot read: " << error << "\n";
    status = kExitHostFailed;
    return std::nullopt;
  }
  try {
    return parse_show_file(bytes->bytes, bytes->goes_on);
  } catch (const MalformedShow& e) {
    for (const auto& p : e.problems()) err << show_label(path) << ": " << p << "\n";
    status = kExitMalformed;
    return std::nullopt;
  }
}

std::string finding_line(const Finding& f) {
  return (f.kind == Finding::Kind::kWarning ? "warning: " : "") + f.text;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

}  // namespace

int info_command(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(path, err, status);
  if (!file) return status;
  const ShowSummary summary = summarise_show(show_label(path), *file);
  if (json) {
    write_info_json(summary, out);
  } else {
    write_info_text(summary, out);
  }
  return kExitOk;
}

// The authoring warnings of a show as findings: "script byte N: ..." for a script byte.
std::vector<Finding> authoring_findings(const ShowFile& file, const std::set<u8>& at_origin = {}) {
  Pc pc;
  load_show(pc, file);
  std::vector<Finding> findings;
  for (const auto& w : authoring_warnings(ShowImage(pc.memory()), at_origin)) {
    findings.push_back(
        {Finding::Kind::kWarning,
         (w.script_byte ? "script byte " + with_commas(*w.script_byte) + ": " : std::string()) +
             w.text});
  }
  return findings;
}

int check_command(const std::vector<std::string>& shows, bool strict, std::ostream& out,
                  std::ostream& err) {
  bool failed = false;
  bool unreadable = false;
  for (const auto& path : shows) {
    int status = kExitOk;
    const auto file = open_show(path, out, status);
    if (!file) {
      failed |= status == kExitMalformed;
      unreadable |= status == kExitHostFailed;
      continue;
    }
    auto findings = validate_show_file(*file);
    for (auto& f : authoring_findings(*file)) findings.push_back(std::move(f));
    for (const auto& f : findings) out << show_label(path) << ": " << finding_line(f) << "\n";
    if (findings.empty()) out << show_label(path) << ": ok\n";
    failed |= has_errors(findings) || (strict && !findings.empty());
  }
  (void)err;
  return failed ? kExitMalformed : unreadable ? kExitHostFailed : kExitOk;
}

int sheet_command(const std::string& show_path, const fs::path& output, std::ostream& out,
                  std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(show_path, err, status);
  if (!file) return status;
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

int extract_command(const std::string& show_path, const fs::path& dir, bool force,
                    std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const auto file = open_show(show_path, err, status);
  if (!file) return status;
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return kExitHostFailed;
  }
  if (fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !force) {
    err << "showtool: " << dir.string()
        << " is not empty; extract writes only into an empty or new folder (--force writes "
           "into it anyway)\n";
    return kExitHostFailed;
  }
  const ProjectFiles project = extract_project(*file);
  fs::create_directories(dir, ec);
  if (ec) {
    err << "showtool: cannot make " << dir.string() << ": " << ec.message() << "\n";
    return kExitHostFailed;
  }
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

namespace {

// "script byte 1,234: ..." names a byte of the compiled script.
std::optional<std::size_t> script_byte_of(const std::string& text) {
  const std::string prefix = "script byte ";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  std::size_t value = 0;
  std::size_t i = prefix.size();
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ',');
       ++i) {
    if (text[i] != ',') value = value * 10 + std::size_t(text[i] - '0');
  }
  return i < text.size() && text[i] == ':' ? std::optional(value) : std::nullopt;
}

// A finding of the validation in the names of show.toml: the key of its place in
// BuiltShow::places ("" for none) and its text.
struct ProjectTerms {
  std::string key;
  std::string text;
};

std::string point_text(const std::string& offset_with_commas) {
  std::string digits;
  for (char c : offset_with_commas) {
    if (c != ',') digits += c;
  }
  return xy_text(static_cast<u16>(std::stol(digits)));  // the offsets validate names are 16-bit
}

ProjectTerms in_project_terms(const std::string& text) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"glyph_height", "scroller.glyph_height"},
      {"glyph_width", "scroller.glyph_width"},
      {"scroller_width", "scroller.path"},
      {"end_screen_length", "show.end_screen_length"},
      {"exit_text", "show.exit_text"},
      {"opening_slide_step", "effects.opening_slide_step"},
      {"closing_slide_step", "effects.closing_slide_step"},
      {"last_cycle", "working_storage.last_cycle"},
  };
  std::smatch m;
  static const std::regex column(R"(^column_offsets\[(\d+)\] is ([\d,]+)(.*)$)");
  static const std::regex glyph(R"(^glyph_offsets\[0x([0-9A-F]{2})\] is ([\d,]+)(.*)$)");
  static const std::regex tiles(R"(^(tile_order_(in|out))\[(\d+)\](.*)$)");
  if (std::regex_match(text, m, column)) {
    return {"scroller.path[" + m[1].str() + "]",
            "scroller.path[" + m[1].str() + "] is " + point_text(m[2].str()) + m[3].str()};
  }
  if (std::regex_match(text, m, glyph)) {
    const u8 code = static_cast<u8>(std::stoi(m[1].str(), nullptr, 16));
    return {"glyphs.0x" + m[1].str(), "glyphs.\"" + format_plain_text(std::span(&code, 1)) +
                                          "\" is " + point_text(m[2].str()) + m[3].str()};
  }
  if (std::regex_match(text, m, tiles)) {
    return {"effects." + m[1].str() + "[" + m[3].str() + "]",
            "effects." + m[1].str() + "[" + m[3].str() + "]" + m[4].str()};
  }
  if (text.rfind("(scroller_width + glyph_width) × glyph_height", 0) == 0) {
    return {"scroller.path", "the path's columns and the glyph cell: " + text};
  }
  for (const auto& [name, key] : kNames) {
    const std::string prefix = std::string(name) + " ";
    if (text.rfind(prefix, 0) == 0) return {key, key + text.substr(std::string(name).size())};
  }
  return {"", text};
}

}  // namespace

ProjectBuild build_project_in(const fs::path& dir, const ShowFile* template_show,
                              const ProjectBuildOptions& options) {
  ProjectBuild result;
  const auto say = [&](bool error, const std::string& line) {
    result.messages.push_back({error, line});
  };
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    say(true, "showtool: " + dir.string() + " is not a folder");
    result.status = kExitHostFailed;
    return result;
  }
  bool read_failed = false;
  const ProjectReader reader = [&](const std::string& name, std::size_t cap, const char* kind) {
    std::string error;
    auto bytes = read_binary_file(dir / name, cap, kind, error);
    if (!bytes) {
      read_failed = true;
      throw ProjectError(name + ": cannot read: " + error);
    }
    return *bytes;
  };
  BuiltShow built;
  try {
    built = build_project(reader, template_show, BuildOptions{options.nearest});
  } catch (const std::exception& e) {
    say(true, (dir / "").string() + e.what());
    result.status = read_failed ? kExitHostFailed : kExitMalformed;
    return result;
  }
  for (const auto& name : built.inputs) result.inputs.push_back(dir / name);
  result.executable = std::move(built.executable);

  for (const auto& w : built.warnings) {
    std::string line = (dir / w.file).string();
    if (w.pos) line += ":" + std::to_string(w.pos->line) + ":" + std::to_string(w.pos->column);
    say(false, line + ": warning: " + w.text);
  }
  const std::string place_of_script = (dir / built.script_file).string();
  const auto script_place = [&](std::size_t byte) {
    const SourcePos pos = built.script.positions[byte];
    return place_of_script + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) +
           ": ";
  };
  const auto toml_place = [&](const SourcePos& pos) {
    return (dir / kProjectFile).string() + ":" + std::to_string(pos.line) + ":" +
           std::to_string(pos.column) + ": ";
  };
  const ShowFile built_file = parse_show_file(result.executable);
  auto findings = validate_show_file(built_file);
  std::set<u8> at_origin;  // glyph codes that show.toml lists at [0, 0]
  for (const auto& [key, pos] : built.places) {
    if (key.rfind("glyphs.0x", 0) == 0) {
      const u8 code = static_cast<u8>(std::stoi(key.substr(9), nullptr, 16));
      if (built_file.image[image::kDataArea + field::kGlyphOffsets + 2 * code] == 0 &&
          built_file.image[image::kDataArea + field::kGlyphOffsets + 2 * code + 1] == 0) {
        at_origin.insert(code);
      }
    }
  }
  for (const auto& f : findings) {
    const bool error = f.kind == Finding::Kind::kError;
    const auto byte = script_byte_of(f.text);
    const ProjectTerms terms = in_project_terms(f.text);
    auto place = built.places.find(terms.key);
    if (place == built.places.end())
      place = built.places.find(terms.key.substr(0, terms.key.find('[')));
    if (byte && *byte < built.script.positions.size()) {
      const std::size_t colon = f.text.find(": ");
      say(error, script_place(*byte) + finding_line({f.kind, f.text.substr(colon + 2)}));
    } else if (place != built.places.end()) {
      say(error, toml_place(place->second) + finding_line({f.kind, terms.text}));
    } else {
      say(error, options.label + ": " + finding_line({f.kind, terms.text}));
    }
  }
  result.warned = std::any_of(findings.begin(), findings.end(),
                              [](const Finding& f) { return f.kind == Finding::Kind::kWarning; });
  result.fails_check = has_errors(findings);
  if (result.fails_check && !options.force) return result;
  Pc pc;
  load_show(pc, built_file);
  const auto authoring = authoring_warnings(ShowImage(pc.memory()), at_origin);
  for (const auto& w : authoring) {
    const auto place = built.places.find(w.field);
    std::string line = options.label + ": ";
    if (w.script_byte && *w.script_byte < built.script.positions.size()) {
      line = script_place(*w.script_byte);
    } else if (place != built.places.end()) {
      line = toml_place(place->second);
    }
    say(false, line + "warning: " + w.text);
  }
  result.warned |= !built.warnings.empty() || !authoring.empty();
  return result;
}

int build_command(const fs::path& dir, const fs::path& output, const BuildCommandOptions& options,
                  std::ostream& out, std::ostream& err) {
  const std::string& template_path = options.template_show;
  int status = kExitOk;
  std::optional<ShowFile> template_show;
  if (!template_path.empty()) {
    template_show = open_show(template_path, err, status);
    if (!template_show) return status;
  }
  const ProjectBuild built =
      build_project_in(dir, template_show ? &*template_show : nullptr,
                       ProjectBuildOptions{options.nearest, options.force, output.string()});
  const auto say_all = [&] {
    for (const auto& m : built.messages) err << m.line << "\n";
  };
  if (built.executable.empty()) {
    say_all();
    return built.status;
  }
  std::vector<fs::path> inputs = built.inputs;
  if (!template_path.empty()) inputs.emplace_back(template_path);
  for (const auto& input : inputs) {
    if (same_file(input, output)) {
      err << "showtool: " << output.string() << " is an input of the build (" << input.string()
          << "); no command writes its input\n";
      return kExitHostFailed;
    }
  }
  say_all();
  if (built.fails_check && !options.force) {
    err << output.string()
        << ": not written; the show would fail check (--force writes it "
           "anyway)\n";
    return kExitMalformed;
  }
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

PreviewBuild preview_build(const fs::path& dir, const ShowFile* template_show,
                           const BuildCommandOptions& options) {
  ProjectBuild built = build_project_in(dir, template_show,
                                        ProjectBuildOptions{options.nearest, false, dir.string()});
  PreviewBuild preview;
  const ProjectBuild::Message* first_error = nullptr;
  const ProjectBuild::Message* first_warning = nullptr;
  for (const auto& m : built.messages) {
    preview.messages += m.line + "\n";
    auto& first = m.error ? first_error : first_warning;
    if (first == nullptr) first = &m;
  }
  if (built.executable.empty() || built.fails_check) {
    preview.error = "build failed: " + (first_error != nullptr ? first_error->line : "no show");
  } else if (options.strict && built.warned && first_warning != nullptr) {
    preview.error = "build failed (--strict): " + first_warning->line;
  } else {
    preview.executable = std::move(built.executable);
  }
  preview.inputs = std::move(built.inputs);
  return preview;
}

int preview_command(const fs::path& dir, const PreviewCommandOptions& options,
                    const OpenWindow& open_window, std::ostream& err) {
  int status = kExitOk;
  std::optional<ShowFile> template_show;
  if (!options.build.template_show.empty()) {
    template_show = open_show(options.build.template_show, err, status);
    if (!template_show) return status;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "showtool: " << dir.string() << " is not a folder\n";
    return kExitHostFailed;
  }
  const fs::path folder = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  try {
    FolderWatch watch(dir);
    // Screenshots (F12) go beside the project's folder, as FOLDER-FRAME.png, not into it.
    const std::unique_ptr<Window> window = open_window(folder);
    PreviewOptions preview_options;
    preview_options.name = folder.filename().string();
    preview_options.core = options.core;
    preview_options.frames = options.frames;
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
