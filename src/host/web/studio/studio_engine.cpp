// The studio's side of the engine: the authoring library's builder and extractor on a project
// held by the page, and a dropped picture mapped onto a show's palette or given one of its own. The
// page passes a project as one bundle of files (for each: the name's length and the name in UTF-8,
// the size and the bytes, lengths as 32-bit little-endian words) and gets a result the same way;
// PNGs' image data comes inflated beside them (WebPngCodec). Nothing here touches the play.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "authoring/font_sheet.h"
#include "authoring/palette_file.h"
#include "authoring/project_build.h"
#include "authoring/project_edit.h"
#include "authoring/project_picture.h"
#include "authoring/project_toml.h"
#include "authoring/show_project.h"
#include "host/web/studio/web_png.h"
#include "run/exit_status.h"
#include "show/effects.h"
#include "show/open_show.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "util/crc32.h"

namespace sp::studio {
namespace {

WebPngCodec g_png;
std::string g_text;        // what the last call has to say, one line a message
std::vector<u8> g_result;  // what it made

u32 le32(const u8* p) {
  return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

void put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// The files of a bundle, or nothing when it is cut short (the page's mistake, not the author's).
std::optional<authoring::ProjectFiles> parse_bundle(std::span<const u8> bytes) {
  authoring::ProjectFiles files;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return std::nullopt;
    const u32 name_size = le32(&bytes[at]);
    at += 4;
    if (bytes.size() - at < std::size_t(name_size) + 4) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(&bytes[at]), name_size);
    at += name_size;
    const u32 size = le32(&bytes[at]);
    at += 4;
    if (bytes.size() - at < size) return std::nullopt;
    files.files.emplace_back(std::move(name),
                             std::vector<u8>(bytes.begin() + std::ptrdiff_t(at),
                                             bytes.begin() + std::ptrdiff_t(at + size)));
    at += size;
  }
  return files;
}

std::vector<u8> make_bundle(const authoring::ProjectFiles& files) {
  std::vector<u8> out;
  for (const auto& [name, bytes] : files.files) {
    put32(out, u32(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put32(out, u32(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The files of a bundle as a project's reader, with the caps that showtool reads them with.
authoring::ProjectReader reader_of(const authoring::ProjectFiles& files) {
  return [&files](const std::string& name, std::size_t cap, const char* kind) {
    const std::vector<u8>* bytes = files.find(name);
    if (bytes == nullptr) {
      throw authoring::ProjectFileUnreadable(name + ": cannot read: the project has no such file");
    }
    if (bytes->size() > cap) {
      throw authoring::ProjectFileUnreadable(name + ": cannot read: it is larger than " +
                                             std::to_string(cap) + " bytes, the most read of " +
                                             kind);
    }
    return *bytes;
  };
}

// A picture that the browser decoded, RGBA pixels, as the authoring library takes an RGB PNG.
authoring::PngPicture picture_of(const u8* rgba, int width, int height) {
  authoring::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    picture.rgb[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
  }
  return picture;
}

// The font the page loaded (a FontFace of the dropped file), set and drawn by the browser's
// canvas: each glyph's coverage is its alpha.
// clang-format off
EM_JS(int, js_font_size, (int width, int height), {
  return Module["spFont"].setSize(width, height) ? 1 : 0;
});
EM_JS(int, js_font_render, (int c, int* metrics), {
  return Module["spFont"].render(c, metrics);
});
EM_JS(void, js_font_coverage, (u8* out), {
  Module["spFont"].coverage(out);
});
// clang-format on

class BrowserFont final : public authoring::FontRasterizer {
 public:
  explicit BrowserFont(std::string name) : name_(std::move(name)) {}

  bool set_pixel_size(int width, int height) override { return js_font_size(width, height) != 0; }

  authoring::RenderedGlyph render(char32_t c) override {
    int m[5] = {};
    if (js_font_render(int(c), m) == 0) {
      throw authoring::FontError(name_ + ": no glyph for U+" + hex(u32(c)));
    }
    authoring::RenderedGlyph g;
    g.width = m[0];
    g.rows = m[1];
    g.left = m[2];
    g.top = m[3];
    g.advance = m[4];
    g.coverage.resize(std::size_t(g.width) * std::size_t(g.rows));
    if (!g.coverage.empty()) js_font_coverage(g.coverage.data());
    return g;
  }

 private:
  static std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
  }
  std::string name_;
};

// A build of the project that the page gives back (`show`, `show_size` bytes), opened.
OpenedShow open_build(const u8* show, int show_size) {
  return open_show_bytes({show, std::size_t(show_size)}, false, "the show", false);
}

}  // namespace
}  // namespace sp::studio

using namespace sp;
using namespace sp::studio;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* sp_studio_text() {
  return g_text.c_str();
}

EMSCRIPTEN_KEEPALIVE const u8* sp_studio_result() {
  return g_result.data();
}

EMSCRIPTEN_KEEPALIVE int sp_studio_result_size() {
  return static_cast<int>(g_result.size());
}

// The inflated image data of a PNG of the project, for the builds that follow; sp_studio_forget()
// lets go of all of it.
EMSCRIPTEN_KEEPALIVE void sp_studio_inflated(const u8* png, int png_size, const u8* data,
                                             int size) {
  g_png.add_inflated({png, std::size_t(png_size)}, std::vector<u8>(data, data + size));
}

EMSCRIPTEN_KEEPALIVE void sp_studio_forget() {
  g_png.forget_inflated();
}

// Builds the project of a bundle as `showtool build` builds its folder: 0 with the show in the
// result, 3 when it cannot be built or fails check. The text has one line a message, as standard
// error shows it, each after "error\t" or "warning\t"; `label` names the show where no file does.
EMSCRIPTEN_KEEPALIVE int sp_studio_build(const u8* bundle, int size, int nearest,
                                         const char* label) {
  g_result.clear();
  g_text.clear();
  const auto files = parse_bundle({bundle, std::size_t(size)});
  if (!files) {
    g_text = "error\tthe page gave a damaged bundle of files\n";
    return kExitMalformed;
  }
  const authoring::ProjectReader reader = reader_of(*files);
  authoring::ProjectBuildOptions options;
  options.nearest = nearest != 0;
  options.label = label;
  const authoring::ProjectBuild built = authoring::build_show(reader, g_png, nullptr, options);
  for (const auto& m : built.messages)
    g_text += (m.error ? "error\t" : "warning\t") + m.line + "\n";
  if (built.executable.empty() || built.fails_check) return kExitMalformed;
  g_result = built.executable;
  return kExitOk;
}

// Takes a show apart as `showtool extract` does: 0 with the project's files as a bundle in the
// result, 3 when the bytes are no show (the text has the problems, one a line).
EMSCRIPTEN_KEEPALIVE int sp_studio_extract(const u8* bytes, int size, const char* name) {
  g_result.clear();
  g_text.clear();
  const OpenedShow opened = open_show_bytes({bytes, std::size_t(size)}, false, name, false);
  for (const auto& line : opened.lines()) g_text += line + "\n";
  if (!opened.file) return kExitMalformed;
  g_result = make_bundle(authoring::extract_project(*opened.file, g_png));
  return kExitOk;
}

// A picture the browser decoded (RGBA, `width` × `height`) mapped onto the palette of `show` (a
// build of the project) by colour, each colour the palette lacks taking the nearest one, as
// `showtool build --nearest` maps it: the result is an indexed PNG in that palette, which a build
// takes index for index; the text has the mapping's warnings, one a line.
EMSCRIPTEN_KEEPALIVE int sp_studio_map_picture(const u8* show, int show_size, const u8* rgba,
                                               int width, int height, const char* name) {
  g_result.clear();
  g_text.clear();
  const OpenedShow opened = open_build(show, show_size);
  if (!opened.file) {
    for (const auto& line : opened.lines()) g_text += line + "\n";
    return kExitMalformed;
  }
  const auto palette = std::span(opened.file->image).subspan(image::kPicturePalette, 768);
  const authoring::PngPicture picture = picture_of(rgba, width, height);
  std::vector<std::string> warnings;
  authoring::IndexedImage image;
  try {
    image.pixels = authoring::map_to_palette(picture, palette, true, name, warnings);
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  image.width = width;
  image.height = height;
  for (std::size_t i = 0; i < 256; ++i) {
    image.palette.push_back({authoring::dac_to_png(palette[3 * i]),
                             authoring::dac_to_png(palette[3 * i + 1]),
                             authoring::dac_to_png(palette[3 * i + 2])});
  }
  for (const auto& w : warnings) g_text += name + std::string(": warning: ") + w + "\n";
  g_result = g_png.write_indexed(image);
  return kExitOk;
}

// A picture the browser decoded (RGBA, 320 × 200) made the picture of the project of a bundle,
// with a palette made from it around the colours that the show uses besides (as `showtool
// picture --into` makes it): 0 with a bundle of the files it changes in the result (the picture
// PNG, palette.gpl where show.toml names one, show.toml where it named no picture) and what was
// made in the text; 3 with the reason in the text.
EMSCRIPTEN_KEEPALIVE int sp_studio_make_picture(const u8* bundle, int size, const u8* rgba,
                                                int width, int height, const char* name) {
  g_result.clear();
  g_text.clear();
  const auto files = parse_bundle({bundle, std::size_t(size)});
  if (!files) {
    g_text = "the page gave a damaged bundle of files\n";
    return kExitMalformed;
  }
  const authoring::PngPicture picture = picture_of(rgba, width, height);
  try {
    const authoring::ProjectPicture made =
        authoring::make_project_picture(reader_of(*files), g_png, picture, name, "");
    g_result = make_bundle(made.files);
    g_text = made.summary + "\n";
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

// The picture palette of `show` (a build of the project): 768 VGA values in the result.
EMSCRIPTEN_KEEPALIVE int sp_studio_palette(const u8* show, int show_size) {
  g_result.clear();
  const OpenedShow opened = open_build(show, show_size);
  if (!opened.file) return kExitMalformed;
  const auto palette = std::span(opened.file->image).subspan(image::kPicturePalette, 768);
  g_result.assign(palette.begin(), palette.end());
  return kExitOk;
}

// An indexed PNG of the project (its image data given inflated before) with `palette` (768 VGA
// values) as its palette, its indices as they are: the result is the new PNG.
EMSCRIPTEN_KEEPALIVE int sp_studio_set_palette(const u8* png, int size, const u8* palette,
                                               const char* name) {
  g_result.clear();
  g_text.clear();
  try {
    authoring::PngPicture picture = g_png.read({png, std::size_t(size)}, name);
    if (!picture.indexed) {
      g_text = std::string(name) + ": an RGB PNG has no palette to change\n";
      return kExitMalformed;
    }
    picture.image.palette.clear();
    for (int i = 0; i < 768; i += 3) {
      picture.image.palette.push_back({authoring::dac_to_png(palette[i]),
                                       authoring::dac_to_png(palette[i + 1]),
                                       authoring::dac_to_png(palette[i + 2])});
    }
    g_result = g_png.write_indexed(picture.image);
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

// The scroller's path of `show` (a build of the project), whatever show.toml made it with: the
// result is 16-bit little-endian words, the glyph cell's width and height, then x and y of each
// column.
EMSCRIPTEN_KEEPALIVE int sp_studio_path(const u8* show, int show_size) {
  g_result.clear();
  const OpenedShow opened = open_build(show, show_size);
  if (!opened.file) return kExitMalformed;
  const auto word = [&](std::size_t field) {
    const std::size_t at = image::kDataArea + field;
    return u16(opened.file->image[at] | opened.file->image[at + 1] << 8);
  };
  const auto put = [&](u16 v) { g_result.insert(g_result.end(), {u8(v), u8(v >> 8)}); };
  put(word(field::kGlyphWidth));
  put(word(field::kGlyphHeight));
  const std::size_t columns = std::min<std::size_t>(word(field::kScrollerWidth), 8001);
  for (std::size_t c = 0; c < columns; ++c) {
    const u16 offset = word(field::kColumnOffsets + 2 * c);
    put(u16(offset % 320));
    put(u16(offset / 320));
  }
  return kExitOk;
}

// The table of effects as showtool names and describes them: one line an effect,
// "SELECTOR\tCODE\tKEY\tNAME\tDESCRIPTION" (SELECTOR as show.toml's [effects] key), in the
// table's order.
EMSCRIPTEN_KEEPALIVE const char* sp_studio_effects() {
  g_text.clear();
  for (const Effect& e : effects()) {
    g_text += std::string(selector_info(e.selector).key) + "\t" + std::to_string(e.code) + "\t" +
              std::string(e.key) + "\t" + std::string(e.name) + "\t" + std::string(e.description) +
              "\n";
  }
  return g_text.c_str();
}

// The player sequence of `show` (a build of the project): the result is the lead-in, opening and
// closing codes, then the 160 tiles of tile_order_in and the 160 of tile_order_out.
EMSCRIPTEN_KEEPALIVE int sp_studio_sequence(const u8* show, int show_size) {
  g_result.clear();
  const OpenedShow opened = open_build(show, show_size);
  if (!opened.file) return kExitMalformed;
  const auto data = [&](u16 field, std::size_t size) {
    const auto at = opened.file->image.begin() + std::ptrdiff_t(image::kDataArea + field);
    g_result.insert(g_result.end(), at, at + std::ptrdiff_t(size));
  };
  for (const EffectSelectorInfo& s : effect_selectors()) data(s.field, 1);
  data(field::kTileOrderIn, kTileOrderSize);
  data(field::kTileOrderOut, kTileOrderSize);
  return kExitOk;
}

// show.toml's settings (`toml_text`, read by the authoring library's reader) as JSON in the
// text; a show.toml that does not read gives the reader's message and status 3.
EMSCRIPTEN_KEEPALIVE int sp_studio_settings(const char* toml_text) {
  g_text.clear();
  try {
    std::ostringstream json;
    json << toml::json_formatter{authoring::parse_project_toml(toml_text)};
    g_text = json.str();
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

// show.toml (`toml_text`) with `key = value` in its [table] as the authoring library splices a
// setting in (an empty value takes the key out): the new text is the result.
EMSCRIPTEN_KEEPALIVE int sp_studio_setting(const char* toml_text, const char* table,
                                           const char* key, const char* value) {
  g_result.clear();
  g_text.clear();
  try {
    const std::string text = toml_text;
    const std::string spliced =
        authoring::splice_setting(text, authoring::parse_project_toml(text), table, key, value);
    g_result.assign(spliced.begin(), spliced.end());
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

// Renders the page's font into a font sheet as `showtool font --into` does: the result is a
// bundle of the new show.toml (the glyph table and the cell size spliced in, [files] font named)
// and the sheet's PNG; the text says what went wrong, or how many glyphs at what size. The cell
// is the project's; `palette` (768 VGA values, the show's) colours the sheet's preview.
EMSCRIPTEN_KEEPALIVE int sp_studio_font(const char* toml_text, const char* font_name,
                                        int cell_width, int cell_height, int pixel_size, int first,
                                        int last, int outline, int outline_width, int background,
                                        const u8* palette) {
  g_result.clear();
  g_text.clear();
  authoring::FontSheetOptions options;
  options.cell_width = cell_width;
  options.cell_height = cell_height;
  options.chars = authoring::default_font_chars();
  options.pixel_size = pixel_size;
  options.gradient_first = u8(first);
  options.gradient_last = u8(last);
  if (outline >= 0) options.outline = u8(outline);
  options.outline_width = outline_width;
  options.background = u8(background);
  for (int i = 0; i < 768; i += 3) {
    options.palette.push_back({authoring::dac_to_png(palette[i] & 0x3F),
                               authoring::dac_to_png(palette[i + 1] & 0x3F),
                               authoring::dac_to_png(palette[i + 2] & 0x3F)});
  }
  try {
    const std::string text = toml_text;
    const toml::table root = authoring::parse_project_toml(text);
    const std::string sheet_name = authoring::font_sheet_file(root);
    BrowserFont font(font_name);
    const authoring::FontSheet sheet = authoring::render_font_sheet(font, font_name, options);
    const std::string toml =
        authoring::splice_font_sheet(text, root, sheet, cell_width, cell_height);
    authoring::ProjectFiles files;
    files.files.emplace_back(authoring::kProjectFile, std::vector<u8>(toml.begin(), toml.end()));
    files.files.emplace_back(sheet_name, g_png.write_indexed(sheet.sheet));
    g_result = make_bundle(files);
    g_text = "rendered " + std::to_string(sheet.cells.size()) + " glyphs of " + font_name + " at " +
             std::to_string(sheet.pixel_size) + " pixels into " + sheet_name + "\n";
  } catch (const std::exception& e) {
    g_text = std::string(e.what()) + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

EMSCRIPTEN_KEEPALIVE u32 sp_crc32(const u8* bytes, int size) {
  return crc32({bytes, std::size_t(size)});
}

}  // extern "C"
