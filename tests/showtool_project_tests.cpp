// Show projects: extract and build give back the same bytes; show.toml, PNG and file errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>

#include <zlib.h>

#include "show/builder.h"
#include "show/show_file.h"
#include "show/validate.h"
#include "tools/showtool/png_io.h"
#include "tools/showtool/show_project.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<u8>>;

Files files_of(const std::vector<u8>& executable) {
  Files files;
  for (auto& [name, bytes] : extract_project(parse_show_file(executable)).files) {
    files[name] = bytes;
  }
  return files;
}

BuiltShow build(const Files& files, const ShowFile* template_show = nullptr) {
  return build_project(
      [&](const std::string& name, std::size_t, const char*) {
        const auto it = files.find(name);
        if (it == files.end()) throw ProjectError(name + ": cannot read: no such file");
        return it->second;
      },
      template_show);
}

std::string text_of(const std::vector<u8>& bytes) {
  return {bytes.begin(), bytes.end()};
}
std::vector<u8> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// Replaces the first line of show.toml that starts with `key =` by `line`.
void set_line(Files& files, const std::string& key, const std::string& line) {
  std::string toml = text_of(files["show.toml"]);
  const std::size_t found = toml.find("\n" + key + " = ");
  ASSERT_NE(found, std::string::npos) << key;
  const std::size_t start = found + 1;
  const std::size_t value = start + key.size() + 3;
  std::size_t end = toml.find('\n', start);
  if (toml.compare(value, 2, "[\n") == 0) end = toml.find("\n]", start) + 2;  // several lines
  toml.replace(start, end - start, line);
  files["show.toml"] = bytes_of(toml);
}

std::vector<u8> image_of(const std::vector<u8>& executable) {
  return parse_show_file(executable).image;
}

// --- shows of many settings

std::vector<u8> palette_ramp() {
  std::vector<u8> p(768);
  for (int i = 0; i < 768; ++i) p[std::size_t(i)] = u8((i * 7) % 64);
  return p;
}

struct ShowCase {
  const char* name;
  std::function<std::vector<u8>()> make;
  bool valid = true;
};

std::vector<u8> with_header(std::vector<u8> header, const std::vector<u8>& image,
                            const std::vector<u8>& trailing) {
  const std::size_t size = header.size() + image.size();
  header[2] = u8(size % 512);
  header[3] = u8((size % 512) >> 8);
  header[4] = u8((size + 511) / 512);
  header[5] = u8(((size + 511) / 512) >> 8);
  header.insert(header.end(), image.begin(), image.end());
  header.insert(header.end(), trailing.begin(), trailing.end());
  return header;
}

const std::vector<ShowCase>& show_cases() {
  static const std::vector<ShowCase> cases = {
      {"new show", [] { return ShowBuilder().executable(); }},
      {"effects and steps",
       [] {
         std::vector<u8> order(160);
         for (int i = 0; i < 160; ++i) order[std::size_t(i)] = u8((i / 16) << 4 | (i * 7) % 16);
         return ShowBuilder()
             .effects(2, 3, 4)
             .slide_steps(10, 50)
             .fade_steps(30, 17)
             .tile_order_in(order)
             .tile_order_out(std::vector<u8>(160, 0x95))
             .executable();
       }},
      {"curved path and a large font",
       [] {
         ShowBuilder b;
         std::vector<u16> path;
         for (int x = 0; x < 330; ++x) path.push_back(u16((60 - x / 6) * 320 + x % 320));
         std::vector<u16> steps(50, 320);
         steps[0] = 0;
         steps[5] = 321;
         b.glyph_size(25, 24).row_steps(steps).path(path).scroll_speed(3);
         for (int c = 'A'; c <= 'Z'; ++c) {
           b.glyph_offset(u8(c), u16((c - 'A') % 12 * 25 + (c - 'A') / 12 * 24 * 320));
           b.glyph_offset(u8(c + 32), u16((c - 'A') % 12 * 25 + (c - 'A') / 12 * 24 * 320));
         }
         b.script(std::string_view("HELLO world{}\"\\ \xF3\xF3\xF3   \xF2\xF2\xF2 AGAIN\xE7\x1A"));
         return b.executable();
       }},
      {"every palette code and a pause",
       [] {
         const std::vector<u8> s = {0xFA, 16,   32,   2,    'A',  0xFD, 0,    10,   40,
                                    'B',  0xF3, 0xF3, ' ',  ' ',  0xF2, 0xF2, 0xFA, 0xE7,
                                    0xF2, 1,    'C',  0xFB, 0xFC, 'D',  0xE7, 0xFA, 0xE7};
         return ShowBuilder().script(std::span(s)).executable();
       }},
      {"picture, palette and font",
       [] {
         std::vector<u8> pixels(64000), font(64000);
         for (std::size_t i = 0; i < pixels.size(); ++i) {
           pixels[i] = u8(i * 31 / 7);
           font[i] = u8(i % 320 < 8 ? 15 : i % 5);
         }
         return ShowBuilder()
             .picture(pixels)
             .picture_palette(palette_ramp())
             .font_sheet(font)
             .executable();
       }},
      {"end screen and texts",
       [] {
         std::vector<u8> cells(4000);
         for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = u8(i * 13);
         return ShowBuilder()
             .end_screen(cells, 2001)
             .exit_text(std::string_view("bye\t\x08\x07\r\n{x0A} \"q\" \\ \xE7$tail"))
             .identification_text("\x80\"{}\\ trailing  ")
             .executable();
       }},
      {"working storage and unread bytes",
       [] {
         ShowBuilder b;
         std::mt19937 random(3);
         for (u16 o = field::kScrollBuffer; o < field::kScrollBuffer + 32000; ++o) {
           b.data8(o, u8(random()));
         }
         for (u16 o = field::kWorkPalette; o < field::kWorkPalette + 768; ++o) b.data8(o, u8(o));
         b.data16(field::kLastCycle, 3).data16(field::kFirstColour + 4, 77);
         b.data16(field::kScriptPos, 12).data8(field::kUnread87A8, 'x');
         b.data8(field::kUnread8670 + 5, 1).data16(field::kSplitLine, 9);
         return b.executable();
       },
       false},
      {"palette values above 63",
       [] {
         std::vector<u8> p = palette_ramp();
         p[5] = 200;
         return ShowBuilder().picture_palette(p).executable();
       }},
      {"scroller wider than the data area",
       [] { return ShowBuilder().data16(field::kScrollerWidth, 9000).executable(); }, false},
      {"another header, a longer image and bytes after it",
       [] {
         std::vector<u8> header(512, 0);
         header[0] = 'M';
         header[1] = 'Z';
         header[6] = 2;  // relocations
         header[8] = 32;
         header[0x18] = 0x40;
         header[0x40] = 0x34;
         header[0x44] = 0x12;
         auto image = ShowBuilder().image_bytes();
         image[5] = 0x90;  // another program
         image.insert(image.end(), {1, 2, 3, 4, 5});
         return with_header(header, image, {9, 8, 7});
       }},
      {"every byte random",
       [] {
         std::mt19937 random(11);
         std::vector<u8> image(image::kSize);
         for (auto& b : image) b = u8(random());
         return with_header(ShowBuilder::standard_header(), image, {});
       },
       false},
  };
  return cases;
}

class ShowtoolRoundTrip : public testing::TestWithParam<std::size_t> {};

TEST_P(ShowtoolRoundTrip, ExtractThenBuildGivesTheSameBytes) {
  const ShowCase& c = show_cases()[GetParam()];
  const auto executable = c.make();
  const auto built = build(files_of(executable));
  ASSERT_EQ(built.executable.size(), executable.size()) << c.name;
  EXPECT_TRUE(built.executable == executable) << c.name;
  if (c.valid) {
    EXPECT_FALSE(has_errors(validate_show_file(parse_show_file(built.executable)))) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Shows, ShowtoolRoundTrip,
                         testing::Range<std::size_t>(0, show_cases().size()));

TEST(ShowtoolRoundTrip, ShowtoolsOwnShowNeedsNoSideFiles) {
  const auto files = files_of(ShowBuilder().executable());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"endscreen.bin", "endscreen.png", "font.png",
                                             "picture.png", "script.txt", "show.toml"}));
}

// The shared conformance shows (SHOWPLAYER_CONFORMANCE_DIR overrides where they are).
fs::path conformance_dir() {
  const char* dir = std::getenv("SHOWPLAYER_CONFORMANCE_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path(CONFORMANCE_DIR);
}

std::vector<fs::path> conformance_shows() {
  std::vector<fs::path> shows;
  if (!fs::exists(conformance_dir())) return shows;
  for (const auto& e : fs::directory_iterator(conformance_dir())) {
    if (e.path().extension() == ".exe") shows.push_back(e.path());
  }
  std::sort(shows.begin(), shows.end());
  return shows;
}

std::vector<u8> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShowtoolRoundTrip, ConformanceShowsWithAndWithoutTheirTemplate) {
  const auto shows = conformance_shows();
  if (shows.empty()) GTEST_SKIP() << "no conformance shows at " << conformance_dir();
  for (const auto& path : shows) {
    const auto executable = read_all(path);
    const auto files = files_of(executable);
    EXPECT_TRUE(build(files).executable == executable) << path;
    const ShowFile self = parse_show_file(executable);
    EXPECT_TRUE(build(files, &self).executable == executable) << path;
  }
}

TEST(ShowtoolBuild, TemplateGivesHeaderAndCode) {
  auto template_image = ShowBuilder().image_bytes();
  for (std::size_t i = 0; i < image::kCodeSize; ++i) template_image[i] = u8(i * 3);
  std::vector<u8> header(512, 0);
  header[0] = 'M';
  header[1] = 'Z';
  header[8] = 32;
  header[6] = 1;
  const ShowFile tmpl = parse_show_file(with_header(header, template_image, {}));

  const auto show = ShowBuilder().effects(2, 2, 2).executable();
  const auto built = build(files_of(show), &tmpl).executable;
  const ShowFile result = parse_show_file(built);
  EXPECT_EQ(result.header_bytes, tmpl.header_bytes);
  EXPECT_TRUE(std::equal(result.image.begin(), result.image.begin() + image::kCodeSize,
                         template_image.begin()));
  const auto original = image_of(show);
  EXPECT_TRUE(std::equal(result.image.begin() + image::kCodeSize, result.image.end(),
                         original.begin() + image::kCodeSize));
}

TEST(ShowtoolBuild, WithoutTemplateTheHeaderHasNoRelocationsAndTheCodePrints) {
  auto files = files_of(ShowBuilder().executable());
  const auto exe = build(files).executable;
  EXPECT_EQ(std::vector<u8>(exe.begin(), exe.begin() + 224), standard_header_for(image::kSize));
  const auto code = ShowBuilder::stub_program();
  EXPECT_TRUE(std::equal(code.begin(), code.end(), exe.begin() + 224));
  const std::string text(exe.begin() + 224 + 0x15, exe.begin() + 224 + 0x15 + 27);
  EXPECT_EQ(text, "This show needs showplayer.");
}

TEST(ShowtoolBuild, EditsOfTextColoursAndPathReachTheShow) {
  auto files = files_of(ShowBuilder().executable());
  files["script.txt"] = bytes_of("NEW {cycle 1 5 2}TEXT{drop}\n{restart}");
  set_line(files, "path", "path = [[10, 100], [11, 101], [12, 102]]");
  set_line(files, "exit_text", "exit_text = \"Bye!\\r\\n$\"");
  IndexedImage picture = read_indexed_png(files["picture.png"], "picture.png");
  picture.palette[7] = {255, 128, 0};
  picture.pixels[320 * 5 + 9] = 7;
  files["picture.png"] = write_indexed_png(picture);

  const auto image = image_of(build(files).executable);
  auto d8 = [&](u16 offset) { return image[image::kDataArea + offset]; };
  auto d16 = [&](u16 offset) { return u16(d8(offset) | d8(u16(offset + 1)) << 8); };
  EXPECT_EQ(d16(field::kScrollerWidth), 3);
  EXPECT_EQ(d16(field::kColumnOffsets + 4), 102 * 320 + 12);
  EXPECT_EQ(std::string(&image[image::kDataArea + field::kScript],
                        &image[image::kDataArea + field::kScript] + 14),
            "NEW \xFA\x01\x05\x02TEXT\xFC\xE7");
  EXPECT_EQ(std::string(&image[image::kDataArea + field::kExitText],
                        &image[image::kDataArea + field::kExitText] + 8),
            "Bye!\r\n$$");
  EXPECT_EQ(image[image::kPicturePalette + 21], 63);
  EXPECT_EQ(image[image::kPicturePalette + 22], 32);
  EXPECT_EQ(image[image::kPicturePalette + 23], 0);
  EXPECT_EQ(image[image::kPicture + 320 * 5 + 9], 7);
}

TEST(ShowtoolBuild, PaletteValuesScaleBackWithoutLoss) {
  for (int v = 0; v < 64; ++v) EXPECT_EQ(png_to_dac(dac_to_png(u8(v))), v);
  EXPECT_EQ(dac_to_png(63), 255);
  EXPECT_EQ(png_to_dac(130), 32);
}

TEST(ShowtoolBuild, APictureWithAShortPaletteTakesZeroForTheRest) {
  auto files = files_of(ShowBuilder().picture_palette(palette_ramp()).executable());
  IndexedImage picture = read_indexed_png(files["picture.png"], "picture.png");
  picture.palette.resize(16);
  files["picture.png"] = write_indexed_png(picture);
  const auto image = image_of(build(files).executable);
  const auto ramp = palette_ramp();
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 48, image.begin() + image::kPicturePalette));
  EXPECT_TRUE(std::all_of(image.begin() + image::kPicturePalette + 48,
                          image.begin() + image::kPicturePalette + 768,
                          [](u8 b) { return b == 0; }));
}

// A palette PNG of bit depth 4, made chunk by chunk: pixel (x, y) is colour (x + y) % 16.
std::vector<u8> four_bit_png() {
  std::vector<u8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<u8>& body) {
    const u32 n = u32(body.size());
    for (int k = 3; k >= 0; --k) png.push_back(u8(n >> (8 * k)));
    std::vector<u8> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const u32 crc = u32(crc32(0, typed.data(), uInt(typed.size())));
    for (int k = 3; k >= 0; --k) png.push_back(u8(crc >> (8 * k)));
  };
  chunk("IHDR", {0, 0, 1, 64, 0, 0, 0, 200, 4, 3, 0, 0, 0});
  std::vector<u8> palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {u8(i * 17), 0, 255});
  chunk("PLTE", palette);
  std::vector<u8> rows;
  for (int y = 0; y < 200; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 320; x += 2) rows.push_back(u8(((x + y) % 16) << 4 | (x + 1 + y) % 16));
  }
  std::vector<u8> packed(compressBound(uLong(rows.size())));
  uLongf size = uLongf(packed.size());
  compress(packed.data(), &size, rows.data(), uLong(rows.size()));
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

TEST(ShowtoolBuild, AFourBitPaletteImageIsTakenPixelForPixel) {
  auto files = files_of(ShowBuilder().executable());
  files["picture.png"] = four_bit_png();
  const auto image = image_of(build(files).executable);
  for (int y : {0, 7, 199}) {
    for (int x : {0, 1, 318, 319}) {
      EXPECT_EQ(image[image::kPicture + std::size_t(y * 320 + x)], (x + y) % 16) << x << "," << y;
    }
  }
  EXPECT_EQ(image[image::kPicturePalette + 3 * 15], 63);
  EXPECT_EQ(image[image::kPicturePalette + 3 * 15 + 2], 63);
  EXPECT_EQ(image[image::kPicturePalette + 3 * 16 + 2], 0);
}

// --- errors

struct BadProject {
  const char* name;
  std::function<void(Files&)> change;
  std::string message;  // a regular expression for the whole message
};

std::vector<u8> rgb_png(int w, int h) {
  return write_rgb_png(w, h, std::vector<u32>(std::size_t(w * h), 0xFF102030));
}

const std::vector<BadProject>& bad_projects() {
  static const std::vector<BadProject> cases = {
      {"unknown key", [](Files& f) { set_line(f, "lead_in", "lead_in = 1\ncolour = 3"); },
       R"(show\.toml:\d+:1: unknown key 'colour' in \[effects\]; its keys are lead_in, opening, .*)"},
      {"unknown table", [](Files& f) { set_line(f, "lead_in", "[colours]\nred = 1"); },
       R"(show\.toml:\d+:2: unknown table \[colours\]; show\.toml has the tables show, files, .*)"},
      {"value out of range", [](Files& f) { set_line(f, "glyph_width", "glyph_width = 70000"); },
       R"(show\.toml:\d+:15: scroller\.glyph_width is 70000; a word is 0 to 65,535)"},
      {"negative byte", [](Files& f) { set_line(f, "lead_in", "lead_in = -1"); },
       R"(show\.toml:\d+:11: effects\.lead_in is -1; a byte is 0 to 255)"},
      {"wrong type", [](Files& f) { set_line(f, "opening", "opening = \"fade\""); },
       R"(show\.toml:\d+:11: effects\.opening must be a whole number)"},
      {"toml syntax", [](Files& f) { set_line(f, "closing", "closing = = 1"); },
       R"(show\.toml:\d+:11: .+)"},
      {"list of the wrong length", [](Files& f) { set_line(f, "row_steps", "row_steps = [0, 1]"); },
       R"(show\.toml:\d+:13: scroller\.row_steps has 2 entries; it takes 50 \(or one number for all\))"},
      {"path point off the screen", [](Files& f) { set_line(f, "path", "path = [[400, 1]]"); },
       R"(show\.toml:\d+:10: scroller\.path\[0\] x is 400; x is 0 to 319)"},
      {"glyph key of two bytes", [](Files& f) { set_line(f, "\"A\"", "\"AB\" = [0, 0]"); },
       R"(show\.toml:\d+:1: glyph key "AB" is not one byte code \(a character, \{xNN\} or \{\{\))"},
      {"identification too long",
       [](Files& f) {
         set_line(f, "identification", "identification = \"" + std::string(33, 'x') + "\"");
       },
       R"(show\.toml:\d+:18: show\.identification is 33 bytes; at most 32)"},
      {"command in a text", [](Files& f) { set_line(f, "exit_text", "exit_text = \"a{speed+}\""); },
       R"(show\.toml:\d+:15: \{speed\+\}: a text holds characters, \{xNN\} and \{\{ only)"},
      {"missing file", [](Files& f) { set_line(f, "picture", "picture = \"nope.png\""); },
       R"(nope\.png: cannot read: no such file)"},
      {"not a PNG", [](Files& f) { f["picture.png"] = bytes_of("GIF89a, not a PNG"); },
       R"(picture\.png: not a PNG file \(it does not start with the PNG signature\))"},
      {"damaged PNG", [](Files& f) { f["font.png"].resize(60); }, R"(font\.png: damaged PNG: .+)"},
      {"RGB PNG", [](Files& f) { f["picture.png"] = rgb_png(320, 200); },
       R"(picture\.png: colour type RGB \(8-bit\); it must be an indexed \(palette\) PNG of at most 256 colours)"},
      {"PNG of the wrong size",
       [](Files& f) {
         IndexedImage small{100, 50, std::vector<u8>(5000), {{0, 0, 0}}};
         f["font.png"] = write_indexed_png(small);
       },
       R"(font\.png: 100 × 50 pixels; the font sheet is 320 × 200)"},
      {"end screen of the wrong size",
       [](Files& f) {
         f["endscreen.bin"] = {1, 2, 3};
       },
       R"(endscreen\.bin: 3 bytes; an end screen is 4,000)"},
      {"script syntax", [](Files& f) { f["script.txt"] = bytes_of("Hello\n  {cycle 1 2}"); },
       R"(script\.txt:2:4: \{cycle\} takes 3 numbers: \{cycle FIRST END DELAY\}; found 2)"},
      {"script too long",
       [](Files& f) { f["script.txt"] = bytes_of(std::string(3999, 'a') + "\nbc"); },
       R"(script\.txt:2:2: the script runs past its 4,000 bytes here \(it compiles to 4,001 bytes\))"},
  };
  return cases;
}

class ShowtoolProjectErrors : public testing::TestWithParam<std::size_t> {};

TEST_P(ShowtoolProjectErrors, NameTheFileThePlaceAndWhatIsWrong) {
  const BadProject& c = bad_projects()[GetParam()];
  Files files = files_of(ShowBuilder().glyph_offset('A', 10).executable());
  c.change(files);
  try {
    build(files);
    FAIL() << c.name << ": no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(std::regex_match(std::string(e.what()), std::regex(c.message)))
        << c.name << ": " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowtoolProjectErrors,
                         testing::Range<std::size_t>(0, bad_projects().size()));

}  // namespace
}  // namespace sp::showtool
