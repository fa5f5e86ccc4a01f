#include "authoring/project_edit.h"

#include <sstream>
#include <vector>

namespace sp::authoring {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A table header line ("[name]"), not a key that starts with a bracket.
bool is_header(const std::string& line, std::string* name = nullptr) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '[') return false;
  const std::size_t end = line.find(']', i);
  if (end == std::string::npos) return false;
  if (name != nullptr) name->assign(line, i + 1, end - i - 1);
  return true;
}

bool is_key_line(const std::string& line, const std::string& key) {
  const std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
  const std::size_t after = line.find_first_not_of(" \t", i + key.size());
  return after != std::string::npos && line[after] == '=';
}

}  // namespace

std::string splice_font_file_key(const std::string& toml, const std::string& name) {
  const std::string key = "font = \"" + name + "\"";
  std::string text;
  bool done = false;
  for (const auto& line : lines_of(toml)) {
    text += line + "\n";
    std::string section;
    if (!done && is_header(line, &section) && section == "files") {
      text += key + "\n";
      done = true;
    }
  }
  if (!done) text += "\n[files]\n" + key + "\n";
  return text;
}

std::string splice_glyph_table(const std::string& toml, const FontSheet& sheet, int cell_width,
                               int cell_height) {
  std::vector<std::string> entries;
  for (const auto& line : lines_of(sheet.glyph_table)) {
    if (!line.empty() && line[0] != '#' && !is_header(line)) entries.push_back(line);
  }
  const std::vector<std::string> lines = lines_of(toml);
  std::vector<std::string> out;
  std::string section;
  bool glyphs_written = false, width_written = false, height_written = false;
  bool scroller_seen = false;
  auto finish_section = [&] {
    if (section == "scroller") {
      if (!width_written) out.push_back("glyph_width = " + std::to_string(cell_width));
      if (!height_written) out.push_back("glyph_height = " + std::to_string(cell_height));
      width_written = height_written = true;
    }
    if (section == "glyphs" && !glyphs_written) {
      out.insert(out.end(), entries.begin(), entries.end());
      glyphs_written = true;
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string name;
    if (is_header(line, &name)) {
      // Blank lines before the next header stay with it.
      std::size_t blanks = 0;
      while (!out.empty() && out.back().find_first_not_of(" \t") == std::string::npos) {
        out.pop_back();
        ++blanks;
      }
      finish_section();
      out.insert(out.end(), blanks, "");
      section = name;
      scroller_seen |= name == "scroller";
      out.push_back(line);
      continue;
    }
    const bool comment_or_blank = line.find_first_not_of(" \t") == std::string::npos ||
                                  line[line.find_first_not_of(" \t")] == '#';
    if (section == "glyphs") {
      if (!comment_or_blank) continue;  // the old entries go
      out.push_back(line);
      continue;
    }
    if (section == "scroller" && is_key_line(line, "glyph_width")) {
      out.push_back("glyph_width = " + std::to_string(cell_width));
      width_written = true;
      continue;
    }
    if (section == "scroller" && is_key_line(line, "glyph_height")) {
      out.push_back("glyph_height = " + std::to_string(cell_height));
      height_written = true;
      continue;
    }
    out.push_back(line);
  }
  finish_section();
  if (!scroller_seen) {
    out.push_back("");
    out.push_back("[scroller]");
    section = "scroller";
    finish_section();
  }
  if (!glyphs_written) {
    out.push_back("");
    out.push_back("[glyphs]");
    out.insert(out.end(), entries.begin(), entries.end());
  }
  std::string text;
  for (const auto& line : out) text += line + "\n";
  return text;
}

}  // namespace sp::authoring
