#include "authoring/project_build.h"

#include <algorithm>
#include <regex>
#include <set>
#include <utility>

#include "authoring/warnings.h"
#include "show/show_image.h"
#include "show/validate.h"

namespace sp::authoring {
namespace {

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

// One build's messages, each at the place of the project it is about.
class Messages {
 public:
  Messages(ProjectBuild& result, const BuiltShow& built, const ProjectBuildOptions& options)
      : result_(result), built_(built), options_(options) {}

  void say(bool error, const std::string& line) { result_.messages.push_back({error, line}); }

  // A finding at the script's line and column, else at show.toml's line of `key`, else at the
  // show's label.
  void at_place(const Finding& f, const std::string& key) {
    const bool error = f.kind == Finding::Kind::kError;
    if (f.script_byte && std::size_t(*f.script_byte) < built_.script.positions.size()) {
      Finding at_byte = f;
      const std::size_t byte = std::size_t(*std::exchange(at_byte.script_byte, std::nullopt));
      const SourcePos pos = built_.script.positions[byte];
      return say(error, finding_line(file_place(built_.script_file, pos), at_byte));
    }
    auto place = built_.places.find(key);
    if (place == built_.places.end()) place = built_.places.find(key.substr(0, key.find('[')));
    if (!f.script_byte && place != built_.places.end()) {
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

// The player's validation, each finding at its place in the names of show.toml (a finding about
// a script byte stays in the player's words: they are the script language's).
std::vector<Finding> say_validation(const ShowFile& file, Messages& messages) {
  auto findings = validate_show_file(file);
  for (const auto& f : findings) {
    if (f.script_byte) {
      messages.at_place(f, "");
      continue;
    }
    const ProjectTerms terms = in_project_terms(f.text);
    Finding in_terms = f;
    in_terms.text = terms.text;
    messages.at_place(in_terms, terms.key);
  }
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
    messages.say(false, finding_line(messages.file_place(w.file, w.pos),
                                     {Finding::Kind::kWarning, w.text, std::nullopt, {}}));
  }
  const ShowFile file = parse_show_file(result.executable);
  const auto findings = say_validation(file, messages);
  result.warned = std::any_of(findings.begin(), findings.end(),
                              [](const Finding& f) { return f.kind == Finding::Kind::kWarning; });
  result.fails_check = has_errors(findings);
  if (result.fails_check && !options.force) return result;

  // The author's warnings.
  Pc pc;
  load_show(pc, file);
  const auto warnings = authoring_warnings(ShowImage(pc.memory()), glyphs_at_origin(built, file));
  for (const Finding& w : warnings) messages.at_place(w, w.field);
  result.warned |= !built.warnings.empty() || !warnings.empty();
  return result;
}

}  // namespace sp::authoring
