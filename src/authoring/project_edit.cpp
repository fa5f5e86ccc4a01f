/*
 * Edits a TOML text by inserting, replacing and dropping whole lines instead of writing the parsed
 * table back out, so comments and layout elsewhere survive. Each edit takes the text together with
 * the table parsed from it and finds its place by the line numbers that the parser stored in the
 * nodes. Those numbers fit only that very text, so the result of one edit has to be parsed again
 * before another can work on it.
 */
#include "authoring/project_edit.h"

#include <optional>
#include <sstream>
#include <vector>

#include "authoring/project_toml.h"
#include "authoring/show_project.h"

namespace sp::authoring {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends each line with a line break, the last one too, so an edited text ends in one even where the
// input did not.
std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// show.toml's lines, with where its tables start and end as the parser found them.
class TomlLines {
 public:
  TomlLines(const std::string& toml, const toml::table& root) : lines_(lines_of(toml)) {
    // Only top-level tables are noted, in the order of their keys and not of their lines, which is
    // why end_of looks through all of them. The parser counts lines from 1, the vector from 0.
    for (const auto& [key, node] : root) {
      if (node.is_table()) headers_.push_back(int(node.source().begin.line) - 1);
    }
  }

  std::vector<std::string>& lines() { return lines_; }

  // The 0-based line of table `name`'s header, if it has one.
  static std::optional<int> header_of(const toml::table& root, const char* name) {
    const toml::table* t = root[name].as_table();
    if (t == nullptr || t->is_inline()) return std::nullopt;
    return int(t->source().begin.line) - 1;
  }

  // The line after the last one of the table whose header is at `header`, blank lines before
  // the next header left with it.
  int end_of(int header) const {
    int end = int(lines_.size());
    for (int h : headers_) {
      if (h > header && h < end) end = h;
    }
    while (end > header + 1 && blank(lines_[std::size_t(end - 1)])) --end;
    return end;
  }

  // The 0-based lines of `key = value` in `table`, value lines included.
  static std::pair<int, int> span_of(const toml::key& key, const toml::node& value) {
    return {int(key.source().begin.line) - 1, int(value.source().end.line) - 1};
  }

 private:
  std::vector<std::string> lines_;
  std::vector<int> headers_;
};

}  // namespace

std::string splice_font_file_key(const std::string& toml, const toml::table& root,
                                 const std::string& name) {
  return splice_file_key(toml, root, "font", name);
}

std::string splice_file_key(const std::string& toml, const toml::table& root,
                            const std::string& file_key, const std::string& name) {
  TomlLines t(toml, root);
  auto& lines = t.lines();
  const std::string key = file_key + " = \"" + name + "\"";
  if (const auto header = TomlLines::header_of(root, "files")) {
    lines.insert(lines.begin() + *header + 1, key);
  } else {
    lines.insert(lines.end(), {"", "[files]", key});
  }
  return text_of(lines);
}

std::string splice_glyph_table(const std::string& toml, const toml::table& root,
                               const FontSheet& sheet, int cell_width, int cell_height) {
  std::vector<std::string> entries;
  for (const auto& line : lines_of(sheet.glyph_table)) {
    if (!line.empty() && line[0] != '#' && line[0] != '[') entries.push_back(line);
  }
  TomlLines t(toml, root);
  const auto glyphs_header = TomlLines::header_of(root, "glyphs");
  const auto scroller_header = TomlLines::header_of(root, "scroller");
  // What each line becomes: kept, dropped, or replaced by lines; then what goes after a line.
  const std::size_t n = t.lines().size();
  // Edits are recorded against the line numbers of the text as parsed and carried out in one pass
  // at the end, so none shifts the lines of another. No value keeps a line, an empty list drops
  // it, and after[i] is written before line i.
  std::vector<std::optional<std::vector<std::string>>> replaced(n);
  std::vector<std::vector<std::string>> after(n + 1);
  const auto replace = [&](std::pair<int, int> span, std::vector<std::string> with) {
    for (int i = span.first; i <= span.second && std::size_t(i) < n; ++i) {
      replaced[std::size_t(i)] = i == span.first ? with : std::vector<std::string>{};
    }
  };
  if (const toml::table* glyphs = root["glyphs"].as_table(); glyphs && glyphs_header) {
    // Comment lines between the old entries belong to no span and stay; the new entries follow
    // them as one block.
    for (const auto& [key, value] : *glyphs) replace(TomlLines::span_of(key, value), {});
    after[std::size_t(t.end_of(*glyphs_header))] = entries;
  }
  std::vector<std::string> size_lines;
  const std::pair<const char*, int> sizes[] = {{"glyph_width", cell_width},
                                               {"glyph_height", cell_height}};
  const toml::table* scroller = root["scroller"].as_table();
  for (const auto& [key, value] : sizes) {
    const std::string line = std::string(key) + " = " + std::to_string(value);
    // Without a [scroller] header both sizes gather in size_lines, for the new table at the end.
    const toml::node* old = scroller && scroller_header ? scroller->get(key) : nullptr;
    if (old != nullptr) {
      replace(TomlLines::span_of(scroller->find(key)->first, *old), {line});
    } else {
      size_lines.push_back(line);
    }
  }
  if (scroller_header) {
    auto& at = after[std::size_t(t.end_of(*scroller_header))];
    at.insert(at.begin(), size_lines.begin(), size_lines.end());
  }
  std::vector<std::string> out;
  // Runs one step past the last line so that after[n] is written too, for a table that reaches the
  // end of the text.
  for (std::size_t i = 0; i <= n; ++i) {
    out.insert(out.end(), after[i].begin(), after[i].end());
    if (i == n) break;
    if (replaced[i]) {
      out.insert(out.end(), replaced[i]->begin(), replaced[i]->end());
    } else {
      out.push_back(t.lines()[i]);
    }
  }
  if (!scroller_header) {
    out.insert(out.end(), {"", "[scroller]"});
    out.insert(out.end(), size_lines.begin(), size_lines.end());
  }
  if (!glyphs_header) {
    out.insert(out.end(), {"", "[glyphs]"});
    out.insert(out.end(), entries.begin(), entries.end());
  }
  return text_of(out);
}

std::string splice_setting(const std::string& toml, const toml::table& root,
                           const std::string& table, const std::string& key,
                           const std::string& value) {
  TomlLines t(toml, root);
  auto& lines = t.lines();
  const std::string line = key + " = " + value;
  const toml::table* found = root[table].as_table();
  if (found == nullptr) {
    if (value.empty()) return toml;
    lines.insert(lines.end(), {"", "[" + table + "]", line});
    return text_of(lines);
  }
  const auto header = TomlLines::header_of(root, table.c_str());
  // A table made by dotted keys has no header line: its source is its first key's.
  const auto is_header = [&](int at) {
    const std::string& text = lines[std::size_t(at)];
    const auto first = text.find_first_not_of(" \t");
    return first != std::string::npos && text[first] == '[';
  };
  if (!header || std::size_t(*header) >= lines.size() || !is_header(*header)) {
    throw ProjectError(std::string(kProjectFile) + ":" +
                       std::to_string(found->source().begin.line) + ": [" + table +
                       "] is written inline or as dotted keys; write it as a table of its own "
                       "to set " +
                       table + "." + key + " here");
  }
  if (const auto it = found->find(key); it != found->end()) {
    const auto [first, last] = TomlLines::span_of(it->first, it->second);
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
    if (!value.empty()) lines.insert(lines.begin() + first, line);
    return text_of(lines);
  }
  if (value.empty()) return toml;
  lines.insert(lines.begin() + t.end_of(*header), line);
  return text_of(lines);
}

std::string font_sheet_file(const toml::table& root) {
  if (const auto* name = root["files"]["font"].as_string()) return name->get();
  return kFontSheetFile;
}

std::string splice_font_sheet(const std::string& toml, const toml::table& root,
                              const FontSheet& sheet, int cell_width, int cell_height) {
  const std::string spliced = splice_glyph_table(toml, root, sheet, cell_width, cell_height);
  if (root["files"]["font"]) return spliced;
  // The first splice may have moved lines, so root's positions no longer fit the new text and it
  // is parsed again. The name can still come from root, which has no font key here and so gives
  // the default.
  return splice_font_file_key(spliced, parse_project_toml(spliced), font_sheet_file(root));
}

}  // namespace sp::authoring
