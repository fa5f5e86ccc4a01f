#include "authoring/project_build.h"

#include <algorithm>
#include <set>
#include <utility>

#include "authoring/warnings.h"
#include "show/show_image.h"
#include "show/validate.h"

namespace sp::authoring {
namespace {

// One build's messages, each at the place of the project it is about.
class Messages {
 public:
  Messages(ProjectBuild& result, const BuiltShow& built, const ProjectBuildOptions& options)
      : result_(result), built_(built), options_(options) {}

  void say(bool error, const std::string& line) { result_.messages.push_back({error, line}); }

  // A finding in the project's words at its place: the script's line and column, else the line
  // of show.toml that sets its key, else the show's label.
  void at_place(const Finding& found) {
    Finding f = found;
    if (f.project_words) f.words = *f.project_words;
    if (f.project_kind) f.kind = *f.project_kind;
    const bool error = f.kind == Finding::Kind::kError;
    if (f.key.rfind("glyphs.0x", 0) == 0) {  // a glyph cell by its key in [glyphs]
      const u8 code = static_cast<u8>(std::stoi(f.key.substr(9), nullptr, 16));
      if (f.words.field == f.key) {
        f.words.field = "glyphs.\"" + format_plain_text(std::span(&code, 1)) + "\"";
      }
    }
    const auto& positions = built_.script.positions;
    if (f.project_script_byte) f.script_byte = f.project_script_byte;
    if (f.script_byte && f.at_script_byte && std::size_t(*f.script_byte) < positions.size()) {
      const SourcePos pos = positions[std::size_t(*std::exchange(f.script_byte, std::nullopt))];
      return say(error, finding_line(file_place(built_.script_file, pos), f));
    }
    if (f.key == "script.end" && !built_.script_file.empty()) {  // where the script ends
      const SourcePos end = positions.empty() ? SourcePos{} : positions.back();
      return say(error, finding_line(file_place(built_.script_file, end), f));
    }
    auto place = built_.places.find(f.key);
    if (place == built_.places.end()) place = built_.places.find(f.key.substr(0, f.key.find('[')));
    if (place != built_.places.end()) {
      f.script_byte.reset();
      return say(error, finding_line(file_place(kProjectFile, place->second), f));
    }
    say(error, finding_line(options_.label, f));
  }

  std::string file_place(const std::string& file, std::optional<SourcePos> pos) const {
    std::string place = options_.folder + file;
    if (pos) place += ":" + std::to_string(pos->line) + ":" + std::to_string(pos->column);
    return place;
  }

 private:
  ProjectBuild& result_;
  const BuiltShow& built_;
  const ProjectBuildOptions& options_;
};

// The glyph codes that show.toml lists at [0, 0] on purpose.
std::set<u8> glyphs_at_origin(const BuiltShow& built, const ShowFile& file) {
  std::set<u8> at_origin;
  for (const auto& [key, pos] : built.places) {
    if (key.rfind("glyphs.0x", 0) != 0) continue;
    const u8 code = static_cast<u8>(std::stoi(key.substr(9), nullptr, 16));
    const std::size_t at = image::kDataArea + field::kGlyphOffsets + 2 * std::size_t{code};
    if (file.image[at] == 0 && file.image[at + 1] == 0) at_origin.insert(code);
  }
  return at_origin;
}

// The player's validation, each finding at its place in the names of show.toml.
std::vector<Finding> say_validation(const ShowFile& file, Messages& messages) {
  auto findings = validate_show_file(file);
  for (const auto& f : findings) messages.at_place(f);
  return findings;
}

}  // namespace

ProjectBuild build_show(const ProjectReader& read, const PngCodec& png,
                        const ShowFile* template_show, const ProjectBuildOptions& options) {
  ProjectBuild result;
  BuiltShow built;
  try {
    built = build_project(read, png, template_show, BuildOptions{options.nearest});
  } catch (const std::exception& e) {
    result.messages.push_back({true, options.folder + e.what()});
    result.unreadable = dynamic_cast<const ProjectFileUnreadable*>(&e) != nullptr;
    return result;
  }
  result.inputs = built.inputs;
  result.executable = built.executable;
  Messages messages(result, built, options);

  // What the builder took on a rule, at its file.
  for (const auto& w : built.warnings) {
    Finding f;
    f.kind = Finding::Kind::kWarning;
    f.words.sentence = w.text;
    messages.say(false, finding_line(messages.file_place(w.file, w.pos), f));
  }
  const ShowFile file = parse_show_file(result.executable);
  const auto findings = say_validation(file, messages);
  // A project that breaks a limit at play time is refused though the player would play it.
  const auto kind = [](const Finding& f) { return f.project_kind.value_or(f.kind); };
  result.warned = std::any_of(findings.begin(), findings.end(),
                              [&](const Finding& f) { return kind(f) == Finding::Kind::kWarning; });
  result.fails_check = has_errors(findings);
  result.breaks_in_play = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
    return f.kind == Finding::Kind::kWarning && kind(f) == Finding::Kind::kError;
  });
  if ((result.fails_check || result.breaks_in_play) && !options.force) return result;

  // The author's warnings.
  Pc pc;
  load_show(pc, file);
  const auto warnings = authoring_warnings(ShowImage(pc.memory()), glyphs_at_origin(built, file));
  for (const Finding& w : warnings) messages.at_place(w);
  result.warned |= !built.warnings.empty() || !warnings.empty();
  return result;
}

}  // namespace sp::authoring
