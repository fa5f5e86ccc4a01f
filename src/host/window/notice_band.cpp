#include "host/window/notice_band.h"

#include <algorithm>

#include "screen/cp437_font.h"

namespace sp {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// `text` in lines of at most `columns` characters, broken at spaces where a word fits on a line
// of its own, else inside the word; the spaces at a break are left out. The last of `max_lines`
// lines ends in "..." when the text goes on.
std::vector<std::vector<u8>> wrap(const std::vector<u8>& text, std::size_t columns,
                                  std::size_t max_lines) {
  std::vector<std::vector<u8>> lines;
  std::size_t i = 0;
  const auto skip_spaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skip_spaces();
  while (i < text.size() && lines.size() < max_lines) {
    std::size_t end = std::min(text.size(), i + columns);
    if (end < text.size() && text[end] != ' ') {
      // Back to the last space, unless the word fills the line by itself.
      std::size_t space = end;
      while (space > i && text[space - 1] != ' ') --space;
      if (space > i) end = space;
    }
    std::vector<u8> line(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    i = end;
    skip_spaces();
  }
  if (i < text.size() && !lines.empty()) {
    std::vector<u8>& last = lines.back();
    last.resize(std::min(last.size(), columns > 3 ? columns - 3 : 0));
    last.insert(last.end(), {'.', '.', '.'});
    last.resize(std::min(last.size(), columns));
  }
  return lines;
}

}  // namespace

NoticeBand paint_notice(std::string_view text, Size window) {
  NoticeBand band;
  const int scale = std::max(1, std::min(window.width / 640, window.height / 480));
  const int glyph_w = kGlyphWidth * scale, glyph_h = kGlyphHeight * scale;
  const int pad_x = glyph_w, pad_y = glyph_h / 4;
  const int columns = (window.width - 2 * pad_x) / glyph_w;
  // The band takes at most a third of the window.
  const int fit_lines = (window.height / 3 - 2 * pad_y) / glyph_h;
  if (text.empty() || columns < 1 || fit_lines < 1) return band;
  band.glyph_scale = scale;
  band.lines = wrap(utf8_to_cp437(text), std::size_t(columns),
                    std::size_t(std::min(fit_lines, kNoticeMaxLines)));
  if (band.lines.empty()) return band;  // spaces only
  const int height = int(band.lines.size()) * glyph_h + 2 * pad_y;
  band.rect = {0, window.height - height, window.width, height};
  band.pixels.assign(std::size_t(window.width) * std::size_t(height), kNoticeBackground);
  const TextFont& font = cp437_font();
  for (std::size_t l = 0; l < band.lines.size(); ++l) {
    for (std::size_t c = 0; c < band.lines[l].size(); ++c) {
      const u8 code = band.lines[l][c];
      const int x0 = pad_x + int(c) * glyph_w, y0 = pad_y + int(l) * glyph_h;
      for (int y = 0; y < glyph_h; ++y) {
        const u8 bits = font.rows[std::size_t(code) * kGlyphHeight + std::size_t(y / scale)];
        u32* row = &band.pixels[std::size_t(y0 + y) * std::size_t(window.width)];
        for (int x = 0; x < glyph_w; ++x) {
          if (bits & (0x80 >> (x / scale))) row[x0 + x] = kNoticeText;
        }
      }
    }
  }
  return band;
}

}  // namespace sp
