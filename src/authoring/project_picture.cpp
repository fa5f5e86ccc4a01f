/*
 * Turns a picture into the files that make it a project's picture. The project is first built as
 * it stands, and the built show is searched for the palette entries that its script, glyphs and
 * gradients rely on; quantise then fits the picture's colours around these. The outcome is handed
 * back as file contents and a summary, and nothing is written to the project here. Sets of palette
 * entries travel as 256 bits, one for each entry.
 */
#include "authoring/project_picture.h"

#include <toml++/toml.h>
#include <set>

#include "authoring/generator_settings.h"
#include "authoring/palette_file.h"
#include "authoring/project_edit.h"
#include "authoring/project_toml.h"
#include "show/script_walk.h"
#include "show/show_image.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

// The entries of a set as ranges: "0, 80 to 111 and 200 to 216".
std::string ranges_text(const std::bitset<256>& set) {
  std::vector<std::string> parts;
  for (int i = 0; i < 256;) {
    if (!set[std::size_t(i)]) {
      ++i;
      continue;
    }
    int last = i;
    while (last + 1 < 256 && set[std::size_t(last + 1)]) ++last;
    parts.push_back(last == i ? std::to_string(i)
                              : std::to_string(i) + " to " + std::to_string(last));
    i = last + 1;
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// The end is exclusive. Both ends are clamped because the bitset throws on an index past 255: 250
// to 260 sets 250 to 255, and a range whose end is not above its start sets nothing.
void set_range(std::bitset<256>& set, int first, int end) {
  for (int i = std::max(first, 0); i < std::min(end, 256); ++i) set.set(std::size_t(i));
}

std::string text_of(const std::vector<u8>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

PaletteUse palette_use(const ShowFile& show, const std::bitset<256>& gradients) {
  Pc pc;
  load_show(pc, show);
  const ShowImage image(pc.memory());
  std::bitset<256> cycles, copied_from, copied_to, glyph_colours;
  std::set<u8> glyphs;
  walk_script(image, [&](const ScriptItem& item) {
    const auto& p = item.parameters;
    if (item.glyph) {
      glyphs.insert(item.code);
    } else if (item.is(ScriptCode::CYCLE_ADD)) {
      set_range(cycles, p[0], p[1]);
    } else if (item.is(ScriptCode::PALETTE_COPY) && p[0] < p[1]) {
      // A copy gives its source range and the start of its destination: 16, 32 and 64 mark 16 to
      // 31 as copied from and 64 to 79 as copied to. An empty or reversed range never gets here.
      set_range(copied_from, p[0], p[1]);
      set_range(copied_to, p[2], p[2] + (p[1] - p[0]));
    }
  });
  // A glyph cell is read from the sheet row by row, a row running on into the next sheet row.
  const int width = image.glyph_width();
  const int height = image.glyph_height();
  for (const u8 code : glyphs) {
    const std::size_t cell = image.glyph_offset(code);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        // A sheet row is 320 bytes, so the next row of the cell lies 320 further on. The byte
        // found is itself the palette entry of that pixel; a position past the sheet's end is
        // skipped.
        const std::size_t at = cell + std::size_t(row) * 320 + std::size_t(column);
        if (at < std::size_t(kFontSheetSize)) glyph_colours.set(show.image[image::kFontSheet + at]);
      }
    }
  }
  PaletteUse use;
  // The stricter of the two sets, which quantise gives to no pixel. kept includes it, and an entry
  // is free for new colours only when it is in neither.
  use.entries.animated = cycles | copied_to;
  std::bitset<256> background;
  background.set(0);
  use.entries.kept = use.entries.animated | copied_from | gradients | glyph_colours | background;
  // Each entry under the first use that keeps it.
  std::bitset<256> said;
  const auto say = [&](const std::bitset<256>& set, const char* why) {
    // The order of the calls below decides which reason an entry gets: with 80 to 111 cycled and
    // 100 to 120 copied to, the second reason names only 112 to 120. A set wholly covered by
    // earlier ones adds no reason.
    const std::bitset<256> news = set & ~said;
    if (news.any()) use.reasons.push_back(ranges_text(news) + " " + why);
    said |= set;
  };
  say(cycles, "(cycled by the script)");
  say(copied_to, "(copied to by the script)");
  say(copied_from, "(copied from by the script)");
  say(gradients, "(gradients of show.toml)");
  say(glyph_colours, "(the glyphs' colours)");
  say(background, "(the scroller's colour where no glyph has arrived)");
  return use;
}

namespace {

// The project's show.toml, its build (a picture colour that the palette lacks taking the nearest,
// since the picture is the one being replaced) and the entries that its [palette] gradients set.
struct ProjectState {
  std::string toml_text;
  toml::table root;
  ShowFile show;
  std::bitset<256> gradients;
};

ProjectState project_state(const ProjectReader& read, const PngCodec& png) {
  ProjectState state;
  state.toml_text = text_of(read(kProjectFile, kMaxTextFileSize, "a project file"));
  state.root = parse_project_toml(state.toml_text);
  if (state.root["files"]["picture_palette"]) {
    throw ProjectError(std::string(kProjectFile) +
                       ": [files] names a picture_palette, which replaces the palette made for "
                       "the picture; take that key out first");
  }
  state.show = parse_show_file(build_project(read, png, nullptr, BuildOptions{true}).executable);
  if (const toml::table* settings = state.root["palette"].as_table()) {
    // Since 0xFF cannot come from a gradient, an entry whose first byte has changed after the
    // settings ran on this buffer was set by one. A gradient over entries 16 to 31 overwrites
    // bytes 48 to 95, and one byte in three is enough to tell.
    std::vector<u8> marked(kPaletteSize, 0xFF);  // a gradient writes values of 0 to 63
    apply_palette_settings(*settings, marked);
    for (std::size_t i = 0; i < 256; ++i) state.gradients[i] = marked[3 * i] != 0xFF;
  }
  return state;
}

}  // namespace

ProjectPicture make_project_picture(const ProjectReader& read, const PngCodec& png,
                                    const PngPicture& picture, const std::string& source,
                                    const std::string& folder) {
  if (picture.width != 320 || picture.height != 200) {
    throw ProjectError(source + ": " + std::to_string(picture.width) + " × " +
                       std::to_string(picture.height) +
                       " pixels; the picture is 320 × 200 (scale it to that size first)");
  }
  ProjectState state;
  // The folder is put before the message here, where it is known. An unreadable file keeps its own
  // exception type so that a caller can tell it apart, while a TextError becomes a ProjectError.
  try {
    state = project_state(read, png);
  } catch (const ProjectFileUnreadable& e) {
    throw ProjectFileUnreadable(folder + e.what());
  } catch (const ProjectError& e) {
    throw ProjectError(folder + e.what());
  } catch (const TextError& e) {
    throw ProjectError(folder + e.what());
  }
  const toml::table& root = state.root;
  const std::string& toml_text = state.toml_text;
  const ShowFile& show = state.show;
  const PaletteUse use = palette_use(show, state.gradients);
  std::vector<std::array<u8, 3>> rgb = picture.rgb;
  if (picture.indexed) {
    rgb.clear();
    for (const u8 i : picture.image.pixels) {
      // An index beyond the PNG's own palette counts as black.
      rgb.push_back(i < picture.image.palette.size() ? picture.image.palette[i]
                                                     : std::array<u8, 3>{});
    }
  }
  const auto palette = std::span(show.image).subspan(image::kPicturePalette, kPaletteSize);
  ProjectPicture result;
  try {
    result.colours = quantise(rgb, palette, use.entries);
  } catch (const std::invalid_argument&) {
    // quantise throws this only when all 256 entries are animated, so the range in the message is
    // 0 to 255.
    throw ProjectError(source + ": no palette entry is left for the picture: " +
                       ranges_text(use.entries.animated) + " change as the show plays");
  }
  const QuantisedPicture& q = result.colours;

  IndexedImage indexed;
  indexed.width = 320;
  indexed.height = 200;
  indexed.pixels = q.pixels;
  for (std::size_t i = 0; i < 256; ++i) {
    indexed.palette.push_back({dac_to_png(q.palette[3 * i] & 0x3F),
                               dac_to_png(q.palette[3 * i + 1] & 0x3F),
                               dac_to_png(q.palette[3 * i + 2] & 0x3F)});
  }
  std::string picture_name = "picture.png";
  if (const auto* name = root["files"]["picture"].as_string()) {
    picture_name = name->get();
  } else {
    // The text and root still belong together here, as the splice needs. show.toml joins the
    // result only when this key had to be added.
    const std::string toml = splice_file_key(toml_text, root, "picture", picture_name);
    result.files.files.emplace_back(kProjectFile, std::vector<u8>(toml.begin(), toml.end()));
  }
  result.files.files.emplace_back(picture_name, png.write_indexed(indexed));
  if (const auto* name = root["files"]["palette"].as_string()) {
    const std::string gpl = write_gpl(q.palette, "show");
    result.files.files.emplace_back(name->get(), std::vector<u8>(gpl.begin(), gpl.end()));
  }

  // The count covers only newly made colours: a picture colour that a usable kept entry already
  // shows exactly is not in it.
  result.summary = picture_name + ": " + std::to_string(q.colours_made) + " colours made from " +
                   source + (q.exact ? ", each exactly" : ", each pixel at the nearest");
  if (!use.reasons.empty()) {
    result.summary += "; palette entries kept: ";
    for (std::size_t i = 0; i < use.reasons.size(); ++i) {
      result.summary += (i > 0 ? "; " : "") + use.reasons[i];
    }
  }
  return result;
}

}  // namespace sp::authoring
