/*
 * Writes the palette as text, reads it back, and turns pictures into palette indices. The text
 * carries each colour twice, as 8-bit columns and as raw VGA bytes in the entry's name, and the
 * reader trusts the name only while both agree. Mapping first groups a picture's pixels into
 * kinds, then picks one palette index for each kind, and last copies that choice to the pixels.
 * Colours are matched on the 6-bit scale, so 8-bit colours that convert to the same VGA value
 * match the same entry. Nothing is kept between calls; warnings go to the caller's list.
 */
#include "authoring/palette_file.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>

#include "authoring/script_text.h"
#include "authoring/show_project.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

constexpr int kEntries = 256;

using Rgb = std::array<u8, 3>;

// The colour the VGA shows for a palette entry, 6 bits a channel (the DAC takes the low 6 bits).
Rgb shown(std::span<const u8> palette, int i) {
  // The palette must hold all three bytes of entry i. A stored 64 shows as 0, so entries with
  // different bytes can be the same colour here.
  return {u8(palette[std::size_t(i) * 3] & 0x3F), u8(palette[std::size_t(i) * 3 + 1] & 0x3F),
          u8(palette[std::size_t(i) * 3 + 2] & 0x3F)};
}

// Brings an 8-bit colour to the scale of shown(), so that the two can be compared directly.
Rgb to_vga(const Rgb& c) {
  return {png_to_dac(c[0]), png_to_dac(c[1]), png_to_dac(c[2])};
}

std::string colour_text(const Rgb& c) {
  std::string text = "#";  // built step by step: GCC 12 warns falsely on "literal" + string&&
  for (const u8 v : c) text += hex(v, 2);
  return text;
}

// Pixels are numbered row by row: pixel 650 of a picture 320 wide is [10, 2]. The width must not
// be 0, which holds for callers that name a pixel found in the picture.
std::string xy(std::size_t pixel, int width) {
  std::string text = "[";
  text += std::to_string(pixel % std::size_t(width));
  text += ", ";
  text += std::to_string(pixel / std::size_t(width));
  text += "]";
  return text;
}

// Indices 3, 7 and 12 read "3, 7 and 12"; a single index stands alone.
std::string index_list(const std::vector<int>& indices) {
  std::string text;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) text += i + 1 == indices.size() ? " and " : ", ";
    text += std::to_string(indices[i]);
  }
  return text;
}

// Splits a line into words at spaces and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
  // The words are views into the line and stay valid only as long as its text does.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of a line leave start == i; the test keeps out an empty word, whose first
    // character read_gpl would otherwise look at.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole word must be a number: "12a" fails, though value has then already been set to 12. A
// minus sign is accepted, so callers check the range themselves.
bool number_of(std::string_view word, int& value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

// Reads 256 × 3 bytes, so values must hold at least 768.
std::string write_gpl(std::span<const u8> values, const std::string& title) {
  std::ostringstream out;
  out << "GIMP Palette\nName: " << title << "\nColumns: 16\n";
  out << "# The show's 256 colours in index order. Each name holds the entry's exact VGA values\n";
  out << "# (\"vga RED GREEN BLUE\", 0 to 63); a colour changed here becomes the nearest VGA "
         "colour.\n";
  for (int i = 0; i < kEntries; ++i) {
    const u8* v = &values[std::size_t(i) * 3];
    for (int k = 0; k < 3; ++k) {
      // The columns show the colour as displayed, from the low 6 bits, while the name below keeps
      // the whole byte. That is how bytes above 63 survive a round trip through read_gpl.
      const std::string c = std::to_string(dac_to_png(v[k] & 0x3F));
      // The number has at most three digits, so at least one space always separates the columns.
      out << std::string(4 - c.size(), ' ') << c;
    }
    out << "\t" << i << ": vga " << int(v[0]) << " " << int(v[1]) << " " << int(v[2]) << "\n";
  }
  return out.str();
}

namespace {

// One entry line "RED GREEN BLUE NAME" as its VGA values: the exact values of a name
// "INDEX: vga R G B" while they still show the entry's colour, else the colour's nearest.
Rgb entry_values(const std::vector<std::string_view>& words, std::string_view line,
                 const std::string& file, SourcePos pos) {
  Rgb colour{};
  for (std::size_t k = 0; k < 3; ++k) {
    int v = -1;
    // The size test comes first, so a line with fewer than three words is refused without reading
    // past its end.
    if (k >= words.size() || !number_of(words[k], v) || v < 0 || v > 255) {
      throw TextError(file, pos,
                      "an entry is RED GREEN BLUE (each 0 to 255) and a name; found \"" +
                          std::string(line) + "\"");
    }
    colour[k] = u8(v);
  }
  int named[3] = {-1, -1, -1};
  // A line from write_gpl splits into eight words: three colours, "7:", "vga" and three values.
  // The index word is not examined; an entry's place in the file decides its index.
  if (words.size() == 8 && words[4] == "vga" && number_of(words[5], named[0]) &&
      number_of(words[6], named[1]) && number_of(words[7], named[2])) {
    bool agree = true;
    for (int k = 0; k < 3; ++k) {
      // The range test runs before the conversion to u8, which would wrap larger numbers. A named
      // 70 is compared as 70 & 0x3F = 6 but returned as 70. One channel that differs discards all
      // three named values.
      agree &= named[k] >= 0 && named[k] <= 255 &&
               dac_to_png(u8(named[k] & 0x3F)) == colour[std::size_t(k)];
    }
    if (agree) return {u8(named[0]), u8(named[1]), u8(named[2])};
  }
  return to_vga(colour);
}

}  // namespace

std::vector<u8> read_gpl(std::string_view text, const std::string& file) {
  std::vector<u8> values;
  int line_number = 0;
  std::size_t at = 0;
  bool header = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline; after a last line without one it passes the end of the text and
    // stops the loop.
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const SourcePos pos{line_number, 1};
    if (!header) {
      // Some editors put a UTF-8 byte order mark at the start of a file; it is dropped so that the
      // header still matches.
      if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line != "GIMP Palette") {
        throw TextError(file, pos, "not a GIMP palette: the first line must be \"GIMP Palette\"");
      }
      header = true;
      continue;
    }
    const auto words = words_of(line);
    // The empty test must stay first, as words[0] needs a word. The two keywords count only at the
    // very start of the line, while # may follow blanks.
    if (words.empty() || words[0][0] == '#' || line.substr(0, 5) == "Name:" ||
        line.substr(0, 8) == "Columns:") {
      continue;
    }
    const Rgb exact = entry_values(words, line, file, pos);
    // Entries add three bytes each, so the size meets this limit exactly and the 257th entry is
    // the one refused.
    if (values.size() == std::size_t(kEntries) * 3) {
      throw TextError(file, pos, "more than 256 entries; the show's palette has 256");
    }
    values.insert(values.end(), exact.begin(), exact.end());
  }
  // Only a text of no bytes gets here without a header, since any other first line has matched or
  // thrown.
  if (!header) throw TextError(file, {1, 1}, "empty; a GIMP palette starts with \"GIMP Palette\"");
  if (values.empty()) {
    throw TextError(file, {line_number, 1},
                    "has no entries; the show's palette has 256, in index order");
  }
  // A short palette is returned unpadded, but map_to_palette reads 256 entries, so it must be
  // filled up before it goes there.
  return values;
}

namespace {

// The pixels of one kind (a PNG index, or a colour of an RGB picture) and where the first is.
struct Kind {
  Rgb colour{};
  int own = -1;  // the PNG index, -1 for none
  std::size_t pixels = 0;
  // A pixel number in row order, which xy() turns into a position.
  std::size_t first = 0;
};

// The picture's pixels by kind: the kinds in the order their first pixels come, and each pixel's.
struct Kinds {
  std::vector<Kind> kinds;
  // For each pixel, the position of its kind in `kinds`.
  std::vector<int> kind_of;
};

Kinds kinds_of(const PngPicture& picture) {
  // The pixel list in use must hold this many entries; the loops below do not check it.
  const std::size_t count = std::size_t(picture.width) * std::size_t(picture.height);
  Kinds k;
  k.kind_of.resize(count);
  if (picture.indexed) {
    const IndexedImage& image = picture.image;
    // Maps a PNG index to its position in kinds, with -1 for an index not met yet. Two indices of
    // one colour stay separate kinds, so that each can keep its own index later.
    std::vector<int> by_index(256, -1);
    for (std::size_t p = 0; p < count; ++p) {
      const u8 j = image.pixels[p];
      if (by_index[j] < 0) {
        by_index[j] = int(k.kinds.size());
        // An index past the end of the PNG's palette counts as black. The count starts at 0
        // because the line after this block also counts the first pixel.
        k.kinds.push_back({j < image.palette.size() ? image.palette[j] : Rgb{}, j, 0, p});
      }
      ++k.kinds[std::size_t(by_index[j])].pixels;
      k.kind_of[p] = by_index[j];
    }
  } else {
    std::map<Rgb, int> by_colour;
    for (std::size_t p = 0; p < count; ++p) {
      // The size before the push is the position the new kind will get; for a colour already met,
      // try_emplace leaves the stored position alone.
      const auto [it, added] = by_colour.try_emplace(picture.rgb[p], int(k.kinds.size()));
      if (added) k.kinds.push_back({picture.rgb[p], -1, 0, p});
      ++k.kinds[std::size_t(it->second)].pixels;
      k.kind_of[p] = it->second;
    }
  }
  return k;
}

// The palette entry whose colour is nearest `colour` (the lowest of equals).
int nearest_entry(std::span<const u8> palette, const Rgb& colour) {
  const Rgb want = to_vga(colour);
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < kEntries; ++i) {
    const Rgb have = shown(palette, i);
    long d = 0;
    for (int c = 0; c < 3; ++c) {
      // Squared distance on the 6-bit scale: (10, 20, 30) against (12, 20, 29) gives 4 + 0 + 1 =
      // 5.
      d += long(want[std::size_t(c)] - have[std::size_t(c)]) *
           (want[std::size_t(c)] - have[std::size_t(c)]);
    }
    // The strict comparison keeps the lowest index among equals; -1 means no entry has been
    // measured yet.
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The refusal of a picture with colours that the palette does not hold, naming the first.
[[noreturn]] void refuse_missing(const std::vector<const Kind*>& missing, const std::string& name,
                                 int width) {
  // Needs at least one missing kind, as the result of min_element is dereferenced at once.
  const Kind& first =
      **std::min_element(missing.begin(), missing.end(),
                         [](const Kind* a, const Kind* b) { return a->first < b->first; });
  std::string more;
  if (missing.size() > 1) {
    std::size_t pixels = 0;
    // The total includes the pixels of the first colour, which the message also counts alone.
    for (const Kind* kind : missing) pixels += kind->pixels;
    more = "; " + with_commas(missing.size()) + " colours of " + with_commas(pixels) +
           " pixels in all are not in it";
  }
  throw ProjectError(name + ": " + with_commas(first.pixels) + " pixels have colour " +
                     colour_text(first.colour) + ", which is not in the palette (" + kPaletteFile +
                     "); the first at " + xy(first.first, width) + more +
                     " (--nearest takes the nearest palette colour)");
}

}  // namespace

std::vector<u8> map_to_palette(const PngPicture& picture, std::span<const u8> palette, bool nearest,
                               const std::string& name, std::vector<std::string>& warnings) {
  std::map<Rgb, std::vector<int>> indices_of;  // VGA colour -> palette indices, lowest first
  for (int i = 0; i < kEntries; ++i) indices_of[shown(palette, i)].push_back(i);
  const Kinds k = kinds_of(picture);

  // Each kind at an index of its colour: its own where the palette has the colour there, else
  // the lowest (with a warning where there are several).
  std::vector<u8> target(k.kinds.size());
  // Points into k.kinds, which must not grow or move from here on; the position of a kind is later
  // computed from its pointer.
  std::vector<const Kind*> missing;
  for (std::size_t i = 0; i < k.kinds.size(); ++i) {
    const Kind& kind = k.kinds[i];
    const auto found = indices_of.find(to_vga(kind.colour));
    if (found == indices_of.end()) {
      missing.push_back(&kind);
      continue;
    }
    const auto& at = found->second;
    // Suppose the palette has the colour at 3 and 7: PNG index 7 stays 7, while PNG index 5 goes
    // to 3 with a warning. Kinds of an RGB picture have own = -1, which is never in the list, so
    // they take the lowest.
    if (std::find(at.begin(), at.end(), kind.own) != at.end()) {
      target[i] = u8(kind.own);
      continue;
    }
    target[i] = u8(at.front());
    if (at.size() > 1) {
      warnings.push_back("colour " + colour_text(kind.colour) + " is at palette indices " +
                         index_list(at) + "; its " + with_commas(kind.pixels) + " pixels" +
                         (kind.own >= 0 ? " of PNG index " + std::to_string(kind.own) : "") +
                         " take index " + std::to_string(at.front()) + " (the first at " +
                         xy(kind.first, picture.width) + ")");
    }
  }
  // Waits until every kind has been looked up, so that the refusal can give totals. Past this
  // line, missing has entries only when nearest is set.
  if (!missing.empty() && !nearest) refuse_missing(missing, name, picture.width);
  for (const Kind* kind : missing) {
    const int best = nearest_entry(palette, kind->colour);
    target[std::size_t(kind - k.kinds.data())] = u8(best);
    // The entry's 6-bit values are scaled back to 8 bits, so both colours in the warning read on
    // the same scale.
    const Rgb s = shown(palette, best);
    warnings.push_back(
        with_commas(kind->pixels) + " pixels of colour " + colour_text(kind->colour) +
        ", not in the palette, take the nearest palette colour " + std::to_string(best) + " (" +
        colour_text({dac_to_png(s[0]), dac_to_png(s[1]), dac_to_png(s[2])}) + "; the first at " +
        xy(kind->first, picture.width) + ")");
  }
  std::vector<u8> out(k.kind_of.size());
  // By now each kind has a target, found or nearest, so this is a plain lookup for each pixel.
  for (std::size_t p = 0; p < out.size(); ++p) out[p] = target[std::size_t(k.kind_of[p])];
  return out;
}

}  // namespace sp::authoring
