/*
 * Turns a show into a project folder, show.toml with its side files, and builds an executable from
 * such a folder. The table kFields drives both directions: extraction writes each row as a value
 * or a file, and building checks the keys against it and stores the values at the row's place in
 * the image. ProjectExtractor collects lines and files while it walks the image, so the [files]
 * table is written after the files are gathered. ProjectReaderImpl starts from a new show's image
 * and lays the project over it in a fixed order: fields, files, pictures, then header and code.
 * That order matters, since the script needs the starting speed and a picture mapped by colour
 * needs the finished palette.
 */
#include "authoring/show_project.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "authoring/end_screen_text.h"
#include "authoring/generator_settings.h"
#include "authoring/palette_file.h"
#include "authoring/project_toml.h"
#include "authoring/tile_orders.h"
#include "pc/default_palettes.h"
#include "screen/compose.h"
#include "show/builder.h"
#include "show/effects.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

// Turns an offset in the data area into an index into the image, which is what Field::offset and
// the vector accesses below expect.
constexpr std::size_t data(u16 offset) {
  return image::kDataArea + offset;
}

// A field that show.toml holds as a number or a table of numbers.
struct Field {
  // Together with `key` this is the field's place in show.toml. Both are compared by their text,
  // so a spelling here is also the one that projects must use.
  const char* section;
  const char* key;
  std::size_t offset;  // image offset
  int count;           // entries
  // The size in bytes is the absolute value; the minus sign only says that the word is signed, so
  // that FFFFh is written as -1 and -1 is accepted back.
  int width;           // 1 u8, 2 u16, -2 s16
  bool hex;            // written in hexadecimal
  // Null where no comment is to be written; for the effect codes write_field makes one from the
  // table of effects.
  const char* comment;
};

// Every field but those with a form of their own (texts, path, glyph table, files).
constexpr Field kFields[] = {
    {"show", "end_screen_length", data(field::kEndScreenLength), 1, 2, false,
     "bytes of the end screen put on the text screen at the end (at most 4,000)"},
    // The comments of the three effect codes come from the table of effects.
    {"effects", "lead_in", data(field::kLeadInEffect), 1, 1, false, nullptr},
    {"effects", "opening", data(field::kOpeningEffect), 1, 1, false, nullptr},
    {"effects", "closing", data(field::kClosingEffect), 1, 1, false, nullptr},
    {"effects", "opening_slide_step", data(field::kOpeningSlideStep), 1, 2, false,
     "scan lines per frame of the slide up: a divisor of 400"},
    {"effects", "closing_slide_step", data(field::kClosingSlideStep), 1, 2, false,
     "scan lines per frame of the slide down: 1 to 32,767"},
    {"effects", "fade_out_steps", data(field::kFadeOutSteps), 1, 1, false,
     "steps of the lead-in fade (the closing fade-out always takes 64)"},
    {"effects", "fade_in_steps", data(field::kFadeInSteps), 1, 1, false,
     "steps of the opening fade-in"},
    {"effects", "tile_order_in", data(field::kTileOrderIn), kTileOrderSize, 1, true,
     "the 160 tiles of the opening, in order: 0xRC is tile row R (0-9), column C (0-F)"},
    {"effects", "tile_order_out", data(field::kTileOrderOut), kTileOrderSize, 1, true,
     "the 160 tiles of the closing, in order"},
    {"scroller", "scroll_speed", data(field::kScrollSpeed), 1, 2, false,
     "pixels per frame at the start; {speed+} and {speed-} in the script change it"},
    {"scroller", "glyph_width", data(field::kGlyphWidth), 1, 2, false,
     "columns of a glyph cell (1 to 255)"},
    {"scroller", "glyph_height", data(field::kGlyphHeight), 1, 2, false,
     "rows of a glyph cell (1 to 50)"},
    {"scroller", "row_steps", data(field::kRowSteps), kMaxGlyphRows, 2, false,
     "screen offset added before each glyph row is drawn: 320 is one pixel row down"},
    {"working_storage", "script_pos", data(field::kScriptPos), 1, 2, true,
     "index of the last script byte read: 0xFFFF starts at byte 0"},
    {"working_storage", "glyph_progress", data(field::kGlyphProgress), 1, 1, false, nullptr},
    {"working_storage", "work_palette", data(field::kWorkPalette), kPaletteSize, 1, false, nullptr},
    {"working_storage", "target_palette", data(field::kTargetPalette), kPaletteSize, 1, false,
     nullptr},
    {"working_storage", "cycle_palette", data(field::kCyclePalette), kPaletteSize, 1, false,
     nullptr},
    {"working_storage", "tile_counter", data(field::kTileCounter), 1, 2, false, nullptr},
    {"working_storage", "tile_mode", data(field::kTileMode), 1, 1, false, nullptr},
    {"working_storage", "scroll_buffer", data(field::kScrollBuffer), kScrollBufferSize, 1, false,
     "zero: the scroller shows colour 0 where no glyph has arrived yet"},
    {"working_storage", "countdown", data(field::kCountdown), kMaxCycles, 2, false, nullptr},
    {"working_storage", "palette_copy", data(field::kCopySourceStart), 5, 2, false,
     "the five working words of a palette copy"},
    {"working_storage", "split_line", data(field::kSplitLine), 1, 2, false, nullptr},
    {"working_storage", "last_cycle", data(field::kLastCycle), 1, -2, false,
     "index of the last active cycle: -1 none"},
    {"working_storage", "first_colour", data(field::kFirstColour), kMaxCycles, 2, false, nullptr},
    {"working_storage", "start_offset", data(field::kStartOffset), kMaxCycles, 2, false, nullptr},
    {"working_storage", "end_offset", data(field::kEndOffset), kMaxCycles, 2, false, nullptr},
    {"working_storage", "byte_length", data(field::kByteLength), kMaxCycles, 2, false, nullptr},
    {"working_storage", "delay", data(field::kDelay), kMaxCycles, 2, false, nullptr},
    {"unread", "image_0777", 0x777, 4, 1, true, nullptr},
    {"unread", "data_000B", data(field::kUnread000B), 4, 1, true, nullptr},
    {"unread", "data_0031", data(field::kUnread0031), 1, 2, true, nullptr},
    {"unread", "data_0636", data(field::kUnread0636), 1, 1, true, nullptr},
    {"unread", "data_863A", data(field::kUnread863A), 1, 2, true, nullptr},
    {"unread", "data_8670", data(field::kUnread8670), 312, 1, true, nullptr},
    {"unread", "data_87A8", data(field::kUnread87A8), 3, 1, true, nullptr},
    {"unread", "data_8BF2", data(field::kUnread8BF2), 1, 2, true, nullptr},
    {"unread", "picture_header", image::kPictureSegmentHeader, 6, 1, true, nullptr},
    {"unread", "stack", image::kStack, int(image::kSize - image::kStack), 1, true, nullptr},
};

// Whether the image's effects play the tile order.
bool tile_order_used(const std::vector<u8>& image, const TileOrder& order) {
  // Asks with the effect code that the image holds now. While building, the effect fields must
  // therefore be stored before this is called.
  return plays(order, image[image::kDataArea + selector_info(order.selector).field]);
}

const TileOrder* tile_order_of(const Field& f) {
  for (const TileOrder& order : kTileOrders) {
    if (std::string_view(f.section) == "effects" && f.key == std::string_view(order.key)) {
      return &order;
    }
  }
  return nullptr;
}

// The tables that may stand at the top of show.toml. check_keys refuses others and quotes this
// list in its message, so a new section in kFields has to be added here too.
constexpr const char* kSections[] = {"show",   "files",   "effects",         "scroller",
                                     "glyphs", "palette", "working_storage", "unread"};

struct FileKey {
  // The link between add_file, the line in [files], the check of the keys and the branches of
  // read_files; a new kind of file needs a row here and a branch there.
  const char* key;
  const char* default_name;  // written when the show has it
  const char* comment;
};
constexpr FileKey kFileKeys[] = {
    {"picture", "picture.png",
     "320 × 200 PNG: the picture; each pixel takes the palette index of its colour"},
    {"palette", kPaletteFile,
     "the picture palette, 256 entries in index order (a GIMP palette); without it, the "
     "picture PNG's palette is the show's, index for index"},
    {"font", "font.png",
     "320 × 200 PNG: the font sheet; of an indexed PNG only the indices count, an RGB one is "
     "taken by colour as the picture"},
    {"script", "script.txt", "the scroll script, in the script language"},
    {"end_screen", "endscreen.bin",
     "the end screen: endscreen.ans (ANSI art: code page 437 and colour codes, 80 × 25), a "
     "UTF-8 .txt (one line a row, in show.end_screen_attribute), or a .bin of 4,000 bytes "
     "(80 × 25 cells of character, attribute)"},
    {"picture_palette", "picture-palette.bin",
     "768 bytes that replace the palette of picture.png (it has values above 63)"},
    {"code", "code.bin", "the program code of the show (1,911 bytes), not showtool's own"},
    {"header", "header.bin", "the executable header, not showtool's own"},
    {"image_tail", "image-tail.bin", "bytes of the image after its usual end"},
    {"trailing", "trailing.bin",
     "bytes after the image, of a project that an earlier showtool made"},
};

// The ending matters: read_files picks the reader of an end screen by the last four characters of
// its name.
constexpr const char* kEndScreenAnsi = "endscreen.ans";

// The errors in set_path and set_generated_path spell this limit out as a number, so they have to
// change with it.
constexpr std::size_t kPathEnd = kMaxScrollerWidth;  // column_offsets that fit the data area

// Words lie low byte first: the bytes 40h 01h read as 0140h, 320. Both bytes must be inside the
// vector, as no bounds are checked.
u16 get16(const std::vector<u8>& b, std::size_t at) {
  return static_cast<u16>(b[at] | b[at + 1] << 8);
}
void put16(std::vector<u8>& b, std::size_t at, u16 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
}

// --- writing show.toml

std::string toml_string(const std::string& s) {
  // Quotes and backslashes are all that needs escaping here: the texts come from
  // format_plain_text, which has already made {xNN} of control characters, and the rest are file
  // names.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Hexadecimal is padded to the width of the field, two digits for a byte and four for a word. A
// negative value is written in decimal even in a hexadecimal field.
std::string number(long v, bool in_hex, int width) {
  if (!in_hex || v < 0) return std::to_string(v);
  return "0x" + hex(static_cast<unsigned long>(v), width == 1 ? 2 : 4);
}

// Reads entry `i` of a field as a number; put() is its counterpart when building. Entry 3 of a
// field of words lies 6 bytes after the field's offset.
long entry(const std::vector<u8>& image, const Field& f, int i) {
  const std::size_t at = f.offset + std::size_t(i) * std::size_t(std::abs(f.width));
  if (f.width == 1) return image[at];
  if (f.width == 2) return get16(image, at);
  return static_cast<s16>(get16(image, at));
}

// Gathers show.toml as text. A key belongs to the table opened last, so the order of the calls
// decides where each line ends up.
class TomlWriter {
 public:
  // The text must be a single line: the mark is put only at its front, and a second line would be
  // read as TOML.
  void comment(const std::string& text) { out_ << "# " << text << "\n"; }
  void section(const std::string& name, const char* text = nullptr) {
    out_ << "\n[" << name << "]\n";
    if (text != nullptr) comment(text);
  }
  void line(const std::string& key, const std::string& value, const char* text = nullptr) {
    if (text != nullptr) comment(text);
    out_ << key << " = " << value << "\n";
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string array_text(const std::vector<std::string>& items, std::size_t per_line) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % per_line == 0) s += "\n  ";
    s += items[i];
    // Only a comma before a line break, so that no line ends in a space. With 8 a line, items 0, 8
    // and 16 each start a new one; an empty list still gives valid brackets.
    if (i + 1 < items.size()) s += (i + 1) % per_line == 0 ? "," : ", ";
  }
  return s + "\n]";
}

// The effect selector whose code the field holds, if it is one.
const EffectSelectorInfo* effect_selector_of(const Field& f) {
  for (const EffectSelectorInfo& selector : effect_selectors()) {
    if (std::string_view(f.section) == "effects" && f.key == selector.key) return &selector;
  }
  return nullptr;
}

// The field's bytes exactly as the image holds them, words low byte first. set_field copies such a
// file back without converting it.
std::vector<u8> field_bytes(const std::vector<u8>& image, const Field& f) {
  const auto begin = image.begin() + std::ptrdiff_t(f.offset);
  return {begin, begin + std::ptrdiff_t(f.count * std::abs(f.width))};
}

// Renders the end screen as mode 03h shows it.
std::vector<u8> end_screen_preview(const std::vector<u8>& image, const PngCodec& png) {
  // The result becomes endscreen.png, a view for the author. It is not listed in [files], so a
  // build does not read it and changes to it have no effect.
  const auto begin = image.begin() + std::ptrdiff_t(data(field::kEndScreen));
  const std::vector<u8> cells(begin, begin + kEndScreenSize);
  const VideoState video{0x03, cells, std::span<const u8, 768>(default_palette_text())};
  ComposedScreen screen;
  compose_screen(video, screen);
  return png.write_rgb(screen.width, screen.height, screen.pixels);
}

}  // namespace

// Gives the first file of that name, or null. The pointer leads into `files` and stays good only
// until that vector changes.
const std::vector<u8>* ProjectFiles::find(const std::string& name) const {
  for (const auto& [n, bytes] : files) {
    if (n == name) return &bytes;
  }
  return nullptr;
}

u8 dac_to_png(u8 value) {
  return dac_to_8bit(value);
}

u8 png_to_dac(u8 value) {
  // Scales 0..255 to 0..63, rounded to the nearest step: 2 gives (126 + 127) / 255 = 0, 3 gives
  // (189 + 127) / 255 = 1, and 255 gives 63.
  return static_cast<u8>((value * 63 + 127) / 255);
}

// A DOS header counts the file in pages of 512 bytes, rounded up, and the bytes used in the last
// page. A file of 1,300 bytes gives 3 pages with 276 in the last; an exact multiple gives 0 there,
// which stands for a full page.
std::vector<u8> standard_header_for(std::size_t image_size) {
  auto h = ShowBuilder::standard_header();
  const std::size_t file_size = h.size() + image_size;
  put16(h, 0x02, static_cast<u16>(file_size % 512));
  put16(h, 0x04, static_cast<u16>((file_size + 511) / 512));
  return h;
}

std::vector<u8> standard_code() {
  return ShowBuilder::standard_code();
}

namespace {

// Writes show.toml and the files beside it for one show.
class ProjectExtractor {
 public:
  // Holds references to the show and its image, so both must outlive the object. extract() moves
  // the side files out and adds to one writer, so an object serves for one call.
  ProjectExtractor(const ShowFile& show, const PngCodec& png)
      : show_(show), png_(png), image(show.image) {}

  ProjectFiles extract() {
    w.comment(
        "A show, as `showtool extract` wrote it. Build it with `showtool build DIR -o SHOW.EXE`.");
    w.comment("Every key may be left out: it then keeps the value of a new show. Numbers may be");
    w.comment(
        "written in decimal or as 0x...; a list of one number for every entry may be one "
        "number.");
    w.section("show");
    write_texts();
    write_section("show");
    // A show has no such value of its own, so the default is written for the author to change; it
    // matters once the end screen is replaced by a .txt file.
    w.line("end_screen_attribute", "0x07",
           "the attribute of an end screen written as a .txt file: 0x07 light grey on black");
    // Must come before the table below, which lists the files that this call has gathered.
    add_media_files();
    write_files_table();
    w.section("effects");
    write_section("effects");
    w.section("scroller");
    write_section("scroller");
    write_path();
    write_glyphs();
    w.section("working_storage",
              "initial values of the player's working storage: the player relies on script_pos, "
              "last_cycle, the fade steps and a zero scroll_buffer");
    write_section("working_storage");
    w.section("unread", "bytes the player never reads, kept as the show holds them");
    write_section("unread");
    // Writes a key of [unread], so it has to follow that section with no other opened in between.
    write_after_path();

    ProjectFiles project;
    // Taken when all sections are written. show.toml goes first in the list, then the side files
    // in the order they were made.
    const std::string toml = w.str();
    project.files.emplace_back(kProjectFile, std::vector<u8>(toml.begin(), toml.end()));
    for (auto& f : side) project.files.push_back(std::move(f));
    project.files.emplace_back("endscreen.png", end_screen_preview(image, png_));
    return project;
  }

 private:
  void write_field(const Field& f) {
    std::vector<long> values;
    for (int i = 0; i < f.count; ++i) values.push_back(entry(image, f, i));
    // An all-zero tile order that no effect plays is what build makes of a missing one.
    const TileOrder* order = tile_order_of(f);
    // Both conditions are needed. An order that is not played but holds values is kept, and an
    // all-zero order that is played must be written, or the build would put the reading order in
    // its place.
    if (order != nullptr && !tile_order_used(image, *order) &&
        std::all_of(values.begin(), values.end(), [](long v) { return v == 0; })) {
      return;
    }
    const bool uniform =
        std::all_of(values.begin(), values.end(), [&](long v) { return v == values[0]; });
    std::string text;
    // A list whose entries are all equal is written as one number, which set_field spreads over
    // all the entries again.
    if (f.count == 1 || uniform) {
      text = number(values[0], f.hex, f.width);
    } else if (f.count <= kTileOrderSize) {
      // Lists of up to kTileOrderSize entries stand in show.toml itself; a longer one, such as a
      // palette of 768 values, goes to a file named after its key.
      std::vector<std::string> items;
      for (long v : values) items.push_back(number(v, f.hex, f.width));
      text = array_text(items, f.width == 1 ? 16 : 10);
    } else {
      const std::string name = std::string(f.key) + ".bin";
      side.emplace_back(name, field_bytes(image, f));
      text = toml_string(name);
    }
    if (const EffectSelectorInfo* selector = effect_selector_of(f)) {
      for (const Effect& e : effects()) {
        // Only the effects of this selector are listed, so the author sees which codes have a
        // meaning for this one field.
        if (e.selector != selector->selector) continue;
        w.comment(std::to_string(e.code) + " " + std::string(e.name) + ": " +
                  std::string(e.description));
      }
      w.comment("any other code does nothing");
    }
    w.line(f.key, text, f.comment);
  }

  // Keys come out in the order of kFields. A section name without rows writes nothing and reports
  // nothing.
  void write_section(const char* section) {
    for (const auto& f : kFields) {
      if (std::string(f.section) == section) write_field(f);
    }
  }

  // The identification and the exit text, as texts.
  void write_texts() {
    // The spaces at the end are dropped because the build fills the field with spaces again; a
    // text that ended in spaces of its own gives the same bytes back.
    std::vector<u8> id(
        image.begin() + std::ptrdiff_t(data(field::kIdentificationText)),
        image.begin() + std::ptrdiff_t(data(field::kIdentificationText)) + kIdentificationTextSize);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    w.line("identification", toml_string(format_plain_text(id)),
           "identification text, 32 bytes (filled with spaces); the player does not read it");
    std::vector<u8> exit(image.begin() + std::ptrdiff_t(data(field::kExitText)),
                         image.begin() + std::ptrdiff_t(data(field::kExitText)) + kExitTextSize);
    // Trailing "$" fill is left out but for one; the build fills the 50 bytes with "$" again.
    while (exit.size() >= 2 && exit.back() == '$' && exit[exit.size() - 2] == '$') exit.pop_back();
    w.line("exit_text", toml_string(format_plain_text(exit)),
           "printed through DOS at the end, up to the first \"$\"; 50 bytes, filled with \"$\"; "
           "{x0A} is a line feed, {x0D} a carriage return");
  }

  // Records a file twice, in `files` for the [files] table and in `side` for its contents, so that
  // the two cannot disagree on the name. The bytes are moved inside the loop, which relies on each
  // key having a single row. A key without a row adds nothing.
  void add_file(const char* key, std::vector<u8> bytes, const char* name = nullptr) {
    for (const auto& fk : kFileKeys) {
      if (std::string(fk.key) == key) {
        files.emplace_back(key, name != nullptr ? name : fk.default_name);
        side.emplace_back(name != nullptr ? name : fk.default_name, std::move(bytes));
      }
    }
  }

  // The picture with its palette, the font sheet with the same palette, the script, the end
  // screen, and what a show that showtool did not make carries more.
  void add_media_files() {
    IndexedImage picture;
    picture.width = 320;
    picture.height = 200;
    for (int i = 0; i < 256; ++i) {
      std::array<u8, 3> rgb{};
      for (int k = 0; k < 3; ++k) {
        const u8 v = image[image::kPicturePalette + std::size_t(i) * 3 + std::size_t(k)];
        // The mask keeps the value in the 6 bits of a VGA channel before it is widened to the 8
        // bits of a PNG.
        rgb[std::size_t(k)] = dac_to_png(v & 0x3F);
      }
      picture.palette.push_back(rgb);
    }
    picture.pixels.assign(image.begin() + std::ptrdiff_t(image::kPicture),
                          image.begin() + std::ptrdiff_t(image::kPicture) + kPictureSize);
    add_file("picture", png_.write_indexed(picture));
    {
      const std::vector<u8> values(
          image.begin() + std::ptrdiff_t(image::kPicturePalette),
          image.begin() + std::ptrdiff_t(image::kPicturePalette) + kPaletteSize);
      const std::string gpl = write_gpl(values, "show");
      add_file("palette", std::vector<u8>(gpl.begin(), gpl.end()));
    }
    // A copy of the picture, for its size and palette; only the pixels are replaced. The palette
    // lets the sheet be seen in the show's colours, and a build takes the sheet's indices alone.
    IndexedImage font = picture;
    font.pixels.assign(image.begin() + std::ptrdiff_t(image::kFontSheet),
                       image.begin() + std::ptrdiff_t(image::kFontSheet) + kFontSheetSize);
    add_file("font", png_.write_indexed(font));
    // The speed at byte 0, from the same field that set_script uses when building. With another
    // value the pauses in the script would not be recognised, as their number of SLOW_DOWN codes
    // follows from the speed.
    const u16 speed = get16(image, data(field::kScrollSpeed));
    const std::string script =
        decompile_script(std::span(image).subspan(data(field::kScript), kScriptSize), speed);
    add_file("script", std::vector<u8>(script.begin(), script.end()));
    {
      // As ANSI art where that gives the screen back byte for byte, else as its bytes.
      const std::vector<u8> cells(
          image.begin() + std::ptrdiff_t(data(field::kEndScreen)),
          image.begin() + std::ptrdiff_t(data(field::kEndScreen)) + kEndScreenSize);
      // The art is read back at once and compared with the cells. If it differs or cannot be read
      // at all, `exact` stays false and the screen is written as plain bytes under the default
      // name.
      const std::string ansi = write_ansi_screen(cells);
      bool exact = false;
      try {
        exact = read_ansi_screen(ansi, kEndScreenAnsi) == cells;
      } catch (const TextError&) {
      }
      if (exact) {
        add_file("end_screen", std::vector<u8>(ansi.begin(), ansi.end()), kEndScreenAnsi);
      } else {
        add_file("end_screen", cells);
      }
    }
    const std::vector<u8> code(image.begin(), image.begin() + std::ptrdiff_t(image::kCodeSize));
    // Written only where the show differs from what a build makes by itself, so an ordinary
    // project has neither a code file nor a header file. The header is compared with one made for
    // this image's size, because its page counts depend on that.
    if (code != standard_code()) add_file("code", code);
    if (show_.header_bytes != standard_header_for(image.size()))
      add_file("header", show_.header_bytes);
    // Bytes past the usual size belong to none of the fields. assemble() puts them back at the end
    // of the image.
    if (image.size() > image::kSize) {
      add_file("image_tail", {image.begin() + std::ptrdiff_t(image::kSize), image.end()});
    }
  }

  void write_files_table() {
    w.section("files", "the other files of the show, in this folder");
    for (const auto& [key, name] : files) {
      // Looks the row up again for its comment; the name may differ from the row's default, as it
      // does for an ANSI end screen.
      for (const auto& fk : kFileKeys) {
        if (key == fk.key) w.line(key, toml_string(name), fk.comment);
      }
    }
  }

  void write_path() {
    const u16 width = get16(image, data(field::kScrollerWidth));
    // The width is any 16-bit word, but only kPathEnd columns fit before the data area ends.
    // Without the limit, a larger width would read later parts of the image as columns.
    const std::size_t columns = std::min<std::size_t>(width, kPathEnd);
    std::vector<std::string> items;
    for (std::size_t c = 0; c < columns; ++c) {
      const u16 o = get16(image, data(field::kColumnOffsets) + 2 * c);
      items.push_back(xy_text(o));
    }
    w.line("path", array_text(items, 8),
           "the scroller's columns from left to right, each as [x, y] of its top pixel; the "
           "text enters at the last column");
    // Written only when the width exceeds the path, the one case in which set_path accepts a width
    // that differs from the path's length.
    if (columns != width) {
      w.line("scroller_width", std::to_string(width),
             "columns the player takes, more than the path holds");
    }
  }

  void write_glyphs() {
    w.section("glyphs",
              "the font sheet cell of each byte code: [x, y] of its top-left pixel; a code not "
              "listed uses [0, 0]");
    for (int code = 0; code < 256; ++code) {
      const u16 o = get16(image, data(field::kGlyphOffsets) + 2 * std::size_t(code));
      // Left out because set_glyphs clears the whole table before it stores the listed codes, so a
      // missing code comes back as 0.
      if (o == 0) continue;
      const u8 b = static_cast<u8>(code);
      // The key is the byte in its text form and always quoted: 7Bh becomes "{{" and 00h becomes
      // "{x00}". set_glyphs reads it with parse_plain_text.
      w.line(toml_string(format_plain_text(std::span(&b, 1))), xy_text(o));
    }
  }

  void write_after_path() {
    const u16 width = get16(image, data(field::kScrollerWidth));
    // Must be worked out as in set_path, from the columns that the path really holds and not from
    // a larger width; otherwise the file's size would not match when the project is built.
    const std::size_t begin =
        data(field::kColumnOffsets) + 2 * std::min<std::size_t>(width, kPathEnd);
    const std::size_t end = image::kDataArea + image::kDataAreaSize;
    const std::vector<u8> rest(image.begin() + std::ptrdiff_t(begin),
                               image.begin() + std::ptrdiff_t(end));
    // With nothing after the path the test is true without looking at `rest[0]`, and the line
    // below writes 0, which fills no bytes on the way back.
    const bool uniform = std::all_of(rest.begin(), rest.end(), [&](u8 v) { return v == rest[0]; });
    std::string text = uniform ? number(rest.empty() ? 0 : rest[0], true, 1) : "\"after_path.bin\"";
    if (!uniform) side.emplace_back("after_path.bin", rest);
    w.line("after_path", text, "the data area after the path, to its end");
  }

  const ShowFile& show_;
  const PngCodec& png_;
  const std::vector<u8>& image;
  std::vector<std::pair<std::string, std::vector<u8>>> side;  // the files beside show.toml
  std::vector<std::pair<std::string, std::string>> files;     // [files]: key and file name
  TomlWriter w;
};

}  // namespace

ProjectFiles extract_project(const ShowFile& show, const PngCodec& png) {
  return ProjectExtractor(show, png).extract();
}

// --- reading show.toml

namespace {

class ProjectReaderImpl {
 public:
  // Keeps references and pointers to the caller's objects and, during build(), to the result being
  // made. An object is meant for a single build() while those arguments are alive.
  ProjectReaderImpl(const ProjectReader& read, const PngCodec& png, const ShowFile* template_show,
                    const BuildOptions& options)
      : read_(read), png_(png), template_(template_show), options_(options) {}

  BuiltShow build() {
    BuiltShow built;
    // Set before anything is read, because the helpers below record places and warnings through
    // these pointers.
    places_ = &built.places;
    warnings_ = &built.warnings;
    const auto toml_bytes = read_(kProjectFile, kMaxTextFileSize, "a project file");
    built.inputs.push_back(kProjectFile);
    const std::string text(toml_bytes.begin(), toml_bytes.end());
    const toml::table root = parse_project_toml(text);
    // Runs before any value is stored, so a misspelt key stops the build instead of being passed
    // over.
    check_keys(root);
    built_ = &built;
    // Points into `root`, which lives to the end of this call; set_pictures uses it, so that step
    // cannot be moved out of here.
    palette_settings_ = root["palette"].as_table();

    ShowBuilder builder;
    // The starting point is a complete new show, which is why a key that the project leaves out
    // still has a value.
    image_ = builder.image_bytes();
    set_fields(root);
    FileInputs inputs;
    inputs.header = standard_header_for(image::kSize);
    // Needed before the files are read: an end screen in a .txt file is made into cells with this
    // attribute.
    end_screen_attribute_ = end_screen_attribute(root);
    if (const toml::table* files = root["files"].as_table()) read_files(*files, inputs, built);
    warn_of_new_show_scroller(root);
    // Waits until the files are all read, since the order in which the table lists them must not
    // decide which palette a picture is mapped onto.
    set_pictures(inputs, built);
    built.executable = assemble(inputs);
    return built;
  }

  // What the [files] table brings that goes in after the fields.
  struct FileInputs {
    std::vector<u8> header;
    std::vector<u8> tail;
    std::vector<u8> trailing;
    // Tells assemble() to leave the page counts alone, unless a template's header has taken this
    // one's place.
    bool own_header = false;  // header.bin: written byte for byte
    bool palette_file = false;
    std::optional<std::pair<std::string, std::vector<u8>>> picture, font;
    // Empty without a palette file, and then the picture PNG brings the palette. It may hold fewer
    // than 768 values until fill_palette has completed the image.
    std::optional<std::vector<u8>> palette;  // of palette.gpl
  };

  void set_fields(const toml::table& root) {
    for (const auto& f : kFields) {
      if (const toml::node* n = find(root, f.section, f.key)) set_field(f, *n);
    }
    // A tile order that the project leaves out but its effect plays: every tile once, in
    // reading order (all zero would show or clear only the top-left tile).
    for (const TileOrder& order : kTileOrders) {
      // Depends on the effect codes that the loop above has just stored. An order given by the
      // project is left as it is, even when no effect plays it.
      if (find(root, "effects", order.key) != nullptr || !tile_order_used(image_, order)) continue;
      const auto rows = *named_tile_order("rows");
      std::copy(rows.begin(), rows.end(), image_.begin() + std::ptrdiff_t(data(order.field)));
    }
    // The exit text has no row in kFields, so its place is recorded by hand for later messages.
    if (const toml::node* n = find(root, "show", "exit_text")) place("show.exit_text", *n);
    if (const toml::node* n = find(root, "show", "identification")) {
      set_text(*n, "show.identification", data(field::kIdentificationText), kIdentificationTextSize,
               ' ');
    }
    if (const toml::node* n = find(root, "show", "exit_text")) {
      set_text(*n, "show.exit_text", data(field::kExitText), kExitTextSize, '$');
      // Looks at the bytes in the image, so it comes after set_text has stored them.
      warn_of_dollar(*n);
    }
    // Comes after the loop over kFields, because a generated path depends on the glyph height of
    // this project.
    set_path(root);
    // Without a [glyphs] table the new show's cells stay; with one, even an empty one, they are
    // all cleared first.
    if (const toml::table* glyphs = root["glyphs"].as_table()) set_glyphs(*glyphs);
  }

  void read_files(const toml::table& files, FileInputs& in, BuiltShow& built) {
    for (const auto& [key, node] : files) {
      const std::string name = string_of(node, "files." + std::string(key.str()));
      place("files." + std::string(key.str()), node);
      // Refuses "/a.png", "\a.png" and "C:\a.png". The length is tested before the third character
      // is looked at.
      if (!name.empty() &&
          (name[0] == '/' || name[0] == '\\' ||
           (name.size() > 2 && name[1] == ':' && (name[2] == '/' || name[2] == '\\')))) {
        throw ProjectError(where(node.source()) + "files." + std::string(key.str()) + " is \"" +
                           name +
                           "\", a path from the root; a project names its files from its own "
                           "folder, as \"picture.png\" or \"art/picture.png\"");
      }
      const std::string k(key.str());
      // The kind of file decides the size limit and the word used in messages. Keys are already
      // known to be valid, so whatever is left is a binary file or an end screen.
      std::vector<u8> bytes = k == "picture" || k == "font" ? read_(name, kMaxPngFileSize, "a PNG")
                              : k == "script"  ? read_(name, kMaxTextFileSize, "a script")
                              : k == "palette" ? read_(name, kMaxTextFileSize, "a palette")
                                               : read_(name, kMaxBinaryFileSize, "a binary file");
      built.inputs.push_back(name);
      if (k == "picture") {
        // Only kept for now: the palette may come later in the table, and set_pictures needs it
        // first.
        in.picture.emplace(name, std::move(bytes));
      } else if (k == "font") {
        in.font.emplace(name, std::move(bytes));
      } else if (k == "palette") {
        in.palette = read_gpl(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
        // A short palette covers only its own entries here; set_pictures has the rest filled in
        // before a pixel is mapped.
        std::copy(in.palette->begin(), in.palette->end(),
                  image_.begin() + std::ptrdiff_t(image::kPicturePalette));
        has_palette_file_ = true;
        palette_file_ = name;
      } else if (k == "script") {
        built.script_file = name;
        // Compiles with the scroll speed in the image, which is the project's own because
        // set_fields ran earlier.
        set_script(bytes, name, built.script);
      } else if (k == "end_screen") {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const auto ends = [&](const char* extension) {
          // Case counts: a name ending in ".ANS" is not taken as art, and its bytes must then be
          // the cells themselves.
          return name.size() >= 4 && name.compare(name.size() - 4, 4, extension) == 0;
        };
        if (ends(".ans")) {
          bytes = read_ansi_screen(text, name);
        } else if (ends(".txt")) {
          bytes = read_text_screen(text, name, end_screen_attribute_);
        }
        // All forms meet here as character and attribute cells, so one size check covers a raw
        // file and the results of both readers.
        exact_size(bytes, name, kEndScreenSize, "an end screen");
        std::copy(bytes.begin(), bytes.end(),
                  image_.begin() + std::ptrdiff_t(data(field::kEndScreen)));
      } else if (k == "picture_palette") {
        exact_size(bytes, name, kPaletteSize, "a palette");
        in.palette_file = true;
        // Held back until the picture is in place; copied now, it would be overwritten by a
        // palette taken from the PNG.
        palette_bytes_ = bytes;
      } else if (k == "code") {
        exact_size(bytes, name, image::kCodeSize, "the code region");
        std::copy(bytes.begin(), bytes.end(), image_.begin());
      } else if (k == "header") {
        in.header = bytes;
        in.own_header = true;
        check_header(in.header, name);
      } else if (k == "image_tail") {
        in.tail = bytes;
      } else if (k == "trailing") {
        in.trailing = bytes;
      }
    }
  }

  // The palette first (palette.gpl, or the picture PNG's), then the pictures by it; a template's
  // header and code over what the project gave.
  void set_pictures(FileInputs& in, BuiltShow& built) {
    // Comes first, because mapping a picture onto the palette looks at all 256 entries.
    if (in.palette && in.palette->size() < std::size_t(kPaletteSize)) fill_palette(in, built);
    if (in.picture) {
      // Without a palette file the PNG's own palette and indices are taken as they are; with one,
      // the picture is matched to it by colour.
      set_png(in.picture->second, in.picture->first, image::kPicture, !in.palette, built);
    }
    // Replaces the palette after the picture has been mapped, so the indices do not change, only
    // the colours they show.
    if (in.palette_file) {
      std::copy(palette_bytes_.begin(), palette_bytes_.end(),
                image_.begin() + std::ptrdiff_t(image::kPicturePalette));
    }
    // Applied to whichever palette has come out of the steps above, and before the font so that an
    // RGB font sheet is matched to the final colours.
    if (palette_settings_ != nullptr) {
      apply_palette_settings(*palette_settings_,
                             std::span(image_).subspan(image::kPicturePalette, kPaletteSize));
    }
    if (in.font) set_png(in.font->second, in.font->first, image::kFontSheet, false, built);
    if (template_ != nullptr) {
      // A template has the last word: its header and code replace those of a new show and also
      // those that the project names in [files].
      in.header = template_->header_bytes;
      std::copy(template_->image.begin(),
                template_->image.begin() + std::ptrdiff_t(image::kCodeSize), image_.begin());
    }
  }

  // The executable: the header, the image and what trails it. The page counts of showtool's
  // header or a template's follow the image built (the player does not use them, but DOS loads
  // that much); a header of the project's own is kept as it is.
  std::vector<u8> assemble(FileInputs& in) {
    std::vector<u8>& header = in.header;
    // The tail is part of the image and so counts in the file size below, while `trailing` is
    // added after the sum and stays outside the pages that DOS loads.
    image_.insert(image_.end(), in.tail.begin(), in.tail.end());
    const std::size_t file_size = header.size() + image_.size();
    MzHeader parsed;
    parsed.last_page_bytes = get16(header, 2);
    parsed.pages = get16(header, 4);
    // The counts are rewritten only when they disagree with the real size. A template's header is
    // always open to this; a project's own header is left alone only when no template is given.
    if (parsed.loaded_end() != file_size && (template_ != nullptr || !in.own_header)) {
      put16(header, 0x02, static_cast<u16>(file_size % 512));
      put16(header, 0x04, static_cast<u16>((file_size + 511) / 512));
    }
    std::vector<u8> executable = header;
    executable.insert(executable.end(), image_.begin(), image_.end());
    executable.insert(executable.end(), in.trailing.begin(), in.trailing.end());
    return executable;
  }

 private:
  // The front of each message about show.toml, FILE:LINE:COLUMN, in the same form as a TextError
  // gives.
  static std::string where(const toml::source_region& r) {
    return std::string(kProjectFile) + ":" + std::to_string(r.begin.line) + ":" +
           std::to_string(r.begin.column) + ": ";
  }

  // Null both when the table is missing and when the key is, so callers need one test. The node
  // belongs to `root`.
  static const toml::node* find(const toml::table& root, const char* section, const char* key) {
    const toml::table* t = root[section].as_table();
    return t == nullptr ? nullptr : t->get(key);
  }

  static void check_keys(const toml::table& root) {
    for (const auto& [key, node] : root) {
      const std::string name(key.str());
      if (std::find_if(std::begin(kSections), std::end(kSections),
                       [&](const char* s) { return name == s; }) == std::end(kSections)) {
        std::string known;
        for (const char* s : kSections) known += std::string(known.empty() ? "" : ", ") + s;
        throw ProjectError(where(key.source()) +
                           (node.is_table() ? "unknown table [" + name + "]"
                                            : "unknown key '" + name + "' outside the tables") +
                           "; show.toml has the tables " + known);
      }
      const toml::table* t = node.as_table();
      if (t == nullptr) {
        throw ProjectError(where(node.source()) + "'" + name + "' must be a table: [" + name + "]");
      }
      // The keys of [glyphs] are characters rather than names; set_glyphs checks them.
      if (name == "glyphs") continue;
      // The known keys come from the same tables that store the values. Those added by hand below
      // have a form of their own and no row in kFields.
      std::vector<std::string> keys;
      for (const auto& f : kFields) {
        if (name == f.section) keys.push_back(f.key);
      }
      if (name == "show") {
        keys.insert(keys.begin(), {"identification", "exit_text", "end_screen_attribute"});
      }
      if (name == "scroller") keys.insert(keys.end(), {"path", "scroller_width"});
      if (name == "unread") keys.push_back("after_path");
      // This table has no rows in kFields, so its list is the one of the palette settings alone.
      if (name == "palette") keys.assign(std::begin(kPaletteSettings), std::end(kPaletteSettings));
      if (name == "files") {
        for (const auto& fk : kFileKeys) keys.push_back(fk.key);
      }
      for (const auto& [k, v] : *t) {
        if (std::find(keys.begin(), keys.end(), std::string(k.str())) == keys.end()) {
          std::string known;
          for (const auto& s : keys) known += (known.empty() ? "" : ", ") + s;
          throw ProjectError(where(k.source()) + "unknown key '" + std::string(k.str()) + "' in [" +
                             name + "]; its keys are " + known);
        }
      }
    }
  }

  // Both bounds are inclusive. `what` names the key and `kind` the sort of value, so the message
  // can state the range.
  static long integer_of(const toml::node& n, const std::string& what, long low, long high,
                         const char* kind) {
    const auto* v = n.as_integer();
    if (v == nullptr) {
      throw ProjectError(where(n.source()) + what + " must be a whole number");
    }
    const long x = static_cast<long>(v->get());
    if (x < low || x > high) {
      throw ProjectError(where(n.source()) + what + " is " + std::to_string(x) + "; " + kind +
                         " is " + std::to_string(low) + " to " + with_commas(std::size_t(high)));
    }
    return x;
  }

  // The attribute of an end screen written as plain text (07h, light grey on black, if unset).
  static u8 end_screen_attribute(const toml::table& root) {
    const toml::node* n = find(root, "show", "end_screen_attribute");
    return n == nullptr ? u8{0x07}
                        : static_cast<u8>(integer_of(*n, "show.end_screen_attribute", 0, 255,
                                                     "an attribute byte"));
  }

  static std::string string_of(const toml::node& n, const std::string& what) {
    const auto* v = n.as_string();
    if (v == nullptr) throw ProjectError(where(n.source()) + what + " must be a string");
    return v->get();
  }

  // The counterpart of entry(). The cast of a signed value keeps its bits, so -1 is stored as
  // FFFFh. The range has been checked by the caller.
  void put(const Field& f, int i, long v) {
    const std::size_t at = f.offset + std::size_t(i) * std::size_t(std::abs(f.width));
    if (f.width == 1) {
      image_[at] = static_cast<u8>(v);
    } else {
      put16(image_, at, static_cast<u16>(v));
    }
  }

  // Remembers where a value stands, under keys such as "effects.opening" or "scroller.path[3]", so
  // that later findings about the built show can point into show.toml.
  void place(const std::string& key, const toml::node& n) {
    (*places_)[key] = {int(n.source().begin.line), int(n.source().begin.column)};
  }

  // Tries the forms in turn: one number for all entries, a list of exactly the right length, an
  // order of tiles, then a file of raw bytes. The first that fits is stored; a value that fits
  // none ends in the error at the bottom.
  void set_field(const Field& f, const toml::node& n) {
    const std::string what = std::string(f.section) + "." + f.key;
    place(what, n);
    if (const toml::array* a = n.as_array()) {
      for (std::size_t i = 0; i < a->size(); ++i)
        place(what + "[" + std::to_string(i) + "]", (*a)[i]);
    }
    // The range follows the width: a byte up to 255, a word up to 65,535, a signed word from
    // -32,768 to 32,767.
    const long low = f.width == -2 ? -32768 : 0;
    const long high = f.width == 1 ? 255 : f.width == 2 ? 65535 : 32767;
    const char* kind = f.width == 1 ? "a byte" : f.width == 2 ? "a word" : "a signed word";
    if (n.is_integer()) {
      const long v = integer_of(n, what, low, high, kind);
      for (int i = 0; i < f.count; ++i) put(f, i, v);
      return;
    }
    if (f.count > 1 && n.is_array()) {
      const toml::array& a = *n.as_array();
      if (int(a.size()) != f.count) {
        throw ProjectError(where(n.source()) + what + " has " + std::to_string(a.size()) +
                           " entries; it takes " + std::to_string(f.count) +
                           " (or one number for all)");
      }
      for (int i = 0; i < f.count; ++i) {
        put(f, i,
            integer_of(a[std::size_t(i)], what + "[" + std::to_string(i) + "]", low, high, kind));
      }
      return;
    }
    // Comes before the file name, as both may be strings: whatever tile_order_setting accepts is
    // an order, and only when it gives nothing is the string read as a file.
    if (tile_order_of(f) != nullptr) {
      if (const auto order = tile_order_setting(n, what)) {
        std::copy(order->begin(), order->end(), image_.begin() + std::ptrdiff_t(f.offset));
        return;
      }
    }
    // A field of one entry cannot name a file; it falls through to the error that asks for a
    // number.
    if (f.count > 1 && n.is_string()) {
      const std::string name = string_of(n, what);
      const auto bytes = read_(name, kMaxBinaryFileSize, "a binary file");
      // The size is in bytes, not entries: a field of 5 words needs a file of 10 bytes.
      exact_size(bytes, name, std::size_t(f.count * std::abs(f.width)), what.c_str());
      std::copy(bytes.begin(), bytes.end(), image_.begin() + std::ptrdiff_t(f.offset));
      return;
    }
    throw ProjectError(where(n.source()) + what +
                       (f.count == 1 ? " must be a whole number"
                                     : " must be a number, a list of " + std::to_string(f.count) +
                                           " numbers, or the name of a file of its bytes"));
  }

  void set_text(const toml::node& n, const std::string& what, std::size_t at, int size, char fill) {
    const std::string s = string_of(n, what);
    // One column past the start of the value steps over the opening quote, so a mistake at the
    // first character is reported at that character.
    const SourcePos origin{int(n.source().begin.line), int(n.source().begin.column) + 1};
    const auto bytes = parse_plain_text(s, kProjectFile, origin);
    if (int(bytes.size()) > size) {
      throw ProjectError(where(n.source()) + what + " is " + std::to_string(bytes.size()) +
                         " bytes; at most " + std::to_string(size));
    }
    // The whole field is filled first, so a short text leaves nothing of the new show's text
    // behind it.
    std::fill(image_.begin() + std::ptrdiff_t(at), image_.begin() + std::ptrdiff_t(at) + size,
              static_cast<u8>(fill));
    std::copy(bytes.begin(), bytes.end(), image_.begin() + std::ptrdiff_t(at));
  }

  // DOS prints the exit text up to its first "$": text after one never shows.
  void warn_of_dollar(const toml::node& n) {
    const u8* text = &image_[data(field::kExitText)];
    const u8* end = text + kExitTextSize;
    // Gives `end` when the text fills the field without a "$". The searches below then have
    // nothing to look at and the function returns without a warning.
    const u8* dollar = std::find(text, end, u8('$'));
    // What a show keeps after its exit text ("$" or zeros to the end) is no text of the author.
    const u8* after = std::find_if(dollar, end, [](u8 b) { return b != '$'; });
    // What decides is the text after the first run of "$". "A$B" has its dollar at byte 2 and
    // warns that "B" does not show; "A$$$" or "A$" followed by zeros is fill and passes.
    if (std::all_of(after, end, [](u8 b) { return b == '$' || b == 0x00; })) return;
    std::string rest;
    for (const u8* b = after; b < end && *b != '$'; ++b) rest += static_cast<char>(*b);
    warnings_->push_back(
        {kProjectFile, SourcePos{int(n.source().begin.line), int(n.source().begin.column)},
         "show.exit_text holds a \"$\" at byte " + std::to_string(dollar - text + 1) +
             ": DOS prints the exit text up to its first \"$\", so \"" +
             format_plain_text(std::vector<u8>(rest.begin(), rest.end())) +
             "\" does not show; an exit text cannot hold a \"$\""});
  }

  // A project that leaves out the path or the script gets a new show's, which no author means
  // to keep: a scroller of a few columns in the screen's top-left corner, one letter repeating.
  void warn_of_new_show_scroller(const toml::table& root) {
    // Either key is enough to silence this: a project that sets only the width has made a choice
    // about the scroller.
    if (find(root, "scroller", "path") == nullptr &&
        find(root, "scroller", "scroller_width") == nullptr) {
      const u16 columns = get16(image_, data(field::kScrollerWidth));
      warnings_->push_back(
          {kProjectFile, std::nullopt,
           "[scroller] has no path: the scroller keeps a new show's " + std::to_string(columns) +
               " columns in the screen's top-left corner; give path one [x, y] for each column, "
               "left to right"});
    }
    if (find(root, "files", "script") == nullptr) {
      warnings_->push_back({kProjectFile, std::nullopt,
                            "[files] names no script: the scroller shows a new show's script, "
                            "one letter again and again; name a script.txt with the text"});
    }
  }

  // [x, y] of a pixel of the screen or the font sheet, as its offset.
  static u16 point_of(const toml::node& n, const std::string& what) {
    const toml::array* a = n.as_array();
    if (a == nullptr || a->size() != 2) {
      throw ProjectError(where(n.source()) + what + " must be [x, y]");
    }
    const long x = integer_of((*a)[0], what + " x", 0, 319, "x");
    // Row 204 is the last that a 16-bit offset can reach, and only in part: [255, 204] is 65,535
    // and fits, [256, 204] is 65,536 and is refused below. An ordinary point such as [10, 2] gives
    // 2 * 320 + 10 = 650.
    const long y = integer_of((*a)[1], what + " y", 0, 204, "y");
    const long offset = y * 320 + x;
    if (offset > 0xFFFF) {
      throw ProjectError(where(n.source()) + what + " is [" + std::to_string(x) + ", " +
                         std::to_string(y) + "]: offset " + with_commas(std::size_t(offset)) +
                         " does not fit in 16 bits");
    }
    return static_cast<u16>(offset);
  }

  void set_path(const toml::table& root) {
    const toml::node* path = find(root, "scroller", "path");
    const toml::node* width = find(root, "scroller", "scroller_width");
    const toml::node* after = find(root, "unread", "after_path");
    // The number of columns if the project gives no path: the new show's width. It is replaced
    // below when there is a path.
    std::size_t columns = get16(image_, data(field::kScrollerWidth));
    if (path != nullptr && path->is_table()) {
      columns = set_generated_path(*path);
    } else if (path != nullptr) {
      const toml::array* a = path->as_array();
      if (a == nullptr)
        throw ProjectError(where(path->source()) +
                           "scroller.path must be a list of [x, y] or a table with a shape");
      // Checked before the image is touched, since the columns are written without a further test
      // of the bounds.
      if (a->size() > kPathEnd) {
        throw ProjectError(where(path->source()) + "scroller.path has " + with_commas(a->size()) +
                           " columns; at most 8,001 (column_offsets "
                           "must end inside the data area)");
      }
      columns = a->size();
      place("scroller.path", *path);
      for (std::size_t c = 0; c < a->size(); ++c) {
        place("scroller.path[" + std::to_string(c) + "]", (*a)[c]);
      }
      // Clears from the first column to the end of the data area, so nothing of the new show's
      // path is left over and the bytes after a shorter path are zero unless after_path sets them.
      std::fill(image_.begin() + std::ptrdiff_t(data(field::kColumnOffsets)),
                image_.begin() + std::ptrdiff_t(image::kDataArea + image::kDataAreaSize), 0);
      for (std::size_t c = 0; c < a->size(); ++c) {
        put16(image_, data(field::kColumnOffsets) + 2 * c,
              point_of((*a)[c], "scroller.path[" + std::to_string(c) + "]"));
      }
      put16(image_, data(field::kScrollerWidth), static_cast<u16>(columns));
    }
    if (width != nullptr) {
      place("scroller.scroller_width", *width);
      const long w = integer_of(*width, "scroller.scroller_width", 0, 65535, "a word");
      // A width below the path's length is refused, and one above it is accepted only when the
      // path is full. With 640 columns only 640 passes; with kPathEnd columns any larger word does
      // too.
      if (std::size_t(w) < columns || (std::size_t(w) > columns && columns != kPathEnd)) {
        throw ProjectError(where(width->source()) + "scroller.scroller_width is " +
                           std::to_string(w) + " but the path has " + std::to_string(columns) +
                           " columns; leave it out (it is the path's length) unless the path "
                           "fills the data area");
      }
      put16(image_, data(field::kScrollerWidth), static_cast<u16>(w));
    }
    if (after != nullptr) {
      // Starts right after the columns of the path and so must follow the clearing above. The size
      // asked of a file depends on the path: adding one column makes the expected file two bytes
      // shorter.
      const std::size_t begin = data(field::kColumnOffsets) + 2 * std::min(columns, kPathEnd);
      const std::size_t end = image::kDataArea + image::kDataAreaSize;
      if (after->is_integer()) {
        const long v = integer_of(*after, "unread.after_path", 0, 255, "a byte");
        std::fill(image_.begin() + std::ptrdiff_t(begin), image_.begin() + std::ptrdiff_t(end),
                  static_cast<u8>(v));
      } else {
        const std::string name = string_of(*after, "unread.after_path");
        const auto bytes = read_(name, kMaxBinaryFileSize, "a binary file");
        exact_size(bytes, name, end - begin, "the data area after the path");
        std::copy(bytes.begin(), bytes.end(), image_.begin() + std::ptrdiff_t(begin));
      }
    }
  }

  // A path of show.toml's generators (see generator_settings.h); the author's warnings say where
  // its columns draw over each other, as for any path. Returns its number of columns.
  std::size_t set_generated_path(const toml::node& spec) {
    place("scroller.path", spec);
    // Read from the image, so it is the project's height if one was given and a new show's
    // otherwise.
    const int glyph_height = get16(image_, data(field::kGlyphHeight));
    std::string picture;
    const auto path = path_setting(*spec.as_table(), glyph_height, read_, png_, picture);
    // The path may be drawn from a picture; that file is then an input of the build like those in
    // [files].
    if (!picture.empty()) built_->inputs.push_back(picture);
    if (path.size() > kPathEnd) {
      throw ProjectError(where(spec.source()) + "scroller.path makes " + with_commas(path.size()) +
                         " columns; at most 8,001 (column_offsets must end inside the data area)");
    }
    // The same clearing and storing as for a listed path, so after_path and scroller_width behave
    // alike for both kinds.
    std::fill(image_.begin() + std::ptrdiff_t(data(field::kColumnOffsets)),
              image_.begin() + std::ptrdiff_t(image::kDataArea + image::kDataAreaSize), 0);
    for (std::size_t c = 0; c < path.size(); ++c) {
      put16(image_, data(field::kColumnOffsets) + 2 * c,
            static_cast<u16>(path[c].y * 320 + path[c].x));
    }
    put16(image_, data(field::kScrollerWidth), static_cast<u16>(path.size()));
    return path.size();
  }

  void set_glyphs(const toml::table& glyphs) {
    // 256 codes of one word each are 512 bytes. They are cleared so that a code the table does not
    // list uses cell [0, 0].
    std::fill(image_.begin() + std::ptrdiff_t(data(field::kGlyphOffsets)),
              image_.begin() + std::ptrdiff_t(data(field::kGlyphOffsets)) + 512, 0);
    // TOML only refuses keys spelt alike, but "A" and "{x41}" are two keys for one byte, so the
    // codes themselves are compared.
    std::set<int> seen;
    for (const auto& [key, node] : glyphs) {
      const std::string k(key.str());
      const SourcePos origin{int(key.source().begin.line), int(key.source().begin.column) + 1};
      const auto code = parse_plain_text(k, kProjectFile, origin);
      if (code.size() != 1) {
        throw ProjectError(where(key.source()) + "glyph key \"" + k +
                           "\" is not one byte code (a character, {xNN} or {{)");
      }
      if (!seen.insert(code[0]).second) {
        throw ProjectError(where(key.source()) + "byte code 0x" + hex(code[0], 2) +
                           " has two entries in [glyphs]");
      }
      put16(image_, data(field::kGlyphOffsets) + 2 * std::size_t(code[0]),
            point_of(node, "glyphs.\"" + k + "\""));
      // The place is filed under the code in hexadecimal, whichever way the author spelt the key.
      place("glyphs.0x" + hex(code[0], 2), node);
    }
  }

  // A palette.gpl of fewer than 256 entries gives the first ones; the rest are the picture
  // PNG's (zero where it has none), which the picture is then mapped onto as a whole.
  void fill_palette(const FileInputs& in, BuiltShow& built) {
    // Three values an entry: a file of 48 values gives 16 colours, and entries 16 to 255 are
    // filled from the PNG at the same indices.
    const std::size_t given = in.palette->size() / 3;
    std::vector<std::array<u8, 3>> rest;
    if (in.picture) {
      try {
        const PngPicture png = png_.read(in.picture->second, in.picture->first);
        // An RGB picture has no palette to give, so `rest` stays empty and the missing entries
        // become black.
        if (png.indexed) rest = png.image.palette;
      } catch (const PngError& e) {
        throw ProjectError(e.what());
      }
    }
    for (std::size_t i = given; i < 256; ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        image_[image::kPicturePalette + i * 3 + k] = i < rest.size() ? png_to_dac(rest[i][k]) : 0;
      }
    }
    const std::string from = in.picture && !rest.empty()
                                 ? "the picture PNG's (" + in.picture->first + ")"
                                 : "black (the picture PNG has no palette)";
    // Filed under the palette's name and without a line, as it is about the entries that are not
    // there.
    built.warnings.push_back({palette_file_, std::nullopt,
                              "has " + std::to_string(given) + " entries: colours " +
                                  std::to_string(given) + " to 255 are " + from +
                                  "; list all 256 to set them here"});
  }

  static void exact_size(const std::vector<u8>& bytes, const std::string& name, std::size_t size,
                         const char* what) {
    if (bytes.size() != size) {
      throw ProjectError(name + ": " + with_commas(bytes.size()) + " bytes; " + what + " is " +
                         with_commas(size));
    }
  }

  // The picture (at kPicture) or the font sheet. `with_palette`: the PNG's palette is the show's
  // and its indices are taken as they are (a project without palette.gpl). Otherwise the
  // picture is mapped onto the show's palette by colour; an indexed font sheet keeps its
  // indices (its palette is only a preview), an RGB one is mapped as the picture is.
  void set_png(const std::vector<u8>& bytes, const std::string& name, std::size_t at,
               bool with_palette, BuiltShow& built) {
    // The place in the image also says which of the two pictures this is, for the messages and for
    // how the pixels are taken.
    const bool is_picture = at == image::kPicture;
    PngPicture png;
    try {
      png = png_.read(bytes, name);
    } catch (const PngError& e) {
      throw ProjectError(e.what());
    }
    if (png.width != 320 || png.height != 200) {
      throw ProjectError(name + ": " + std::to_string(png.width) + " × " +
                         std::to_string(png.height) + " pixels; " +
                         (is_picture ? "the picture" : "the font sheet") + " is 320 × 200");
    }
    // An RGB image can only be matched by colour, which needs a palette from elsewhere: a picture
    // must not be its own source, and a font sheet needs a palette file in the project.
    if (!png.indexed && (with_palette || (!is_picture && !has_palette_file_))) {
      throw ProjectError(name +
                         ": an RGB PNG has no colour indices; name the palette in "
                         "show.toml ([files] palette = \"palette.gpl\") to take its pixels by "
                         "colour, or save it as an indexed PNG");
    }
    // Indices are copied as they stand for a picture that brings its palette and for any indexed
    // font sheet; the other cases are matched by colour.
    if (with_palette || (!is_picture && png.indexed)) {
      std::copy(png.image.pixels.begin(), png.image.pixels.end(),
                image_.begin() + std::ptrdiff_t(at));
    } else {
      std::vector<std::string> warnings;
      // Reads the palette out of the image, so whatever changes it has to happen before this call.
      const auto indices =
          map_to_palette(png, std::span(image_).subspan(image::kPicturePalette, kPaletteSize),
                         options_.nearest, name, warnings);
      std::copy(indices.begin(), indices.end(), image_.begin() + std::ptrdiff_t(at));
      for (auto& w : warnings) built.warnings.push_back({name, std::nullopt, std::move(w)});
    }
    if (with_palette) {
      const IndexedImage& image = png.image;
      for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
          // Entries that the PNG's palette does not have become black, so no colour of the new
          // show remains among them.
          image_[image::kPicturePalette + i * 3 + k] =
              i < image.palette.size() ? png_to_dac(image.palette[i][k]) : 0;
        }
      }
    }
  }

  void set_script(const std::vector<u8>& bytes, const std::string& name, CompiledScript& script) {
    const std::string text(bytes.begin(), bytes.end());
    // The starting speed is what {pause N} counts down from; it must be in the image by now, or
    // the pauses would be compiled for a new show's speed.
    script = compile_script(text, name, get16(image_, data(field::kScrollSpeed)));
    if (script.bytes.size() > std::size_t(kScriptSize)) {
      // Positions count from 0, so the entry at kScriptSize is the first byte that does not fit,
      // and the message points at the command or character that made it.
      throw TextError(name, script.positions[kScriptSize],
                      "the script runs past its 4,000 bytes here (it compiles to " +
                          with_commas(script.bytes.size()) + " bytes)");
    }
    std::fill(image_.begin() + std::ptrdiff_t(data(field::kScript)),
              image_.begin() + std::ptrdiff_t(data(field::kScript)) + kScriptSize, 0);
    std::copy(script.bytes.begin(), script.bytes.end(),
              image_.begin() + std::ptrdiff_t(data(field::kScript)));
  }

  static void check_header(const std::vector<u8>& header, const std::string& name) {
    // The length comes first, as the reads after it assume that the fields are there; assemble()
    // also relies on it for the page counts.
    if (header.size() < 0x1C || header[0] != 'M' || header[1] != 'Z') {
      throw ProjectError(name +
                         ": not an executable header (it must start with \"MZ\" and "
                         "hold at least 28 bytes)");
    }
    // The field counts units of 16 bytes: a header of 32 bytes must say 2. The image is appended
    // right behind the header, so a wrong count would make DOS look for it in the wrong place.
    if (std::size_t{get16(header, 8)} * 16 != header.size()) {
      throw ProjectError(name + ": " + with_commas(header.size()) +
                         " bytes, but its header size field says " +
                         with_commas(std::size_t{get16(header, 8)} * 16));
    }
  }

  const ProjectReader& read_;
  const PngCodec& png_;
  const ShowFile* template_;
  const BuildOptions& options_;
  // Lets an RGB font sheet through in set_png, since there is a palette to match it to.
  bool has_palette_file_ = false;
  std::string palette_file_;  // as show.toml names it
  u8 end_screen_attribute_ = 0x07;
  // This pointer, `warnings_` and `built_` lead into the result of the running build() and own
  // nothing.
  std::map<std::string, SourcePos>* places_ = nullptr;
  std::vector<ProjectWarning>* warnings_ = nullptr;
  BuiltShow* built_ = nullptr;
  const toml::table* palette_settings_ = nullptr;
  // The image under construction. Each step writes over the one before, so the order of the calls
  // in build() decides which value stays.
  std::vector<u8> image_;
  // The raw palette, used only when FileInputs::palette_file is set.
  std::vector<u8> palette_bytes_;
};

}  // namespace

BuiltShow build_project(const ProjectReader& read, const PngCodec& png,
                        const ShowFile* template_show, const BuildOptions& options) {
  return ProjectReaderImpl(read, png, template_show, options).build();
}

}  // namespace sp::authoring
