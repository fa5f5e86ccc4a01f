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

#include "authoring/generators.h"
#include "authoring/show_project.h"
#include "authoring/tile_orders.h"
#include "dos/dos_player.h"
#include "files/png_image.h"
#include "show/builder.h"
#include "show/show_file.h"
#include "show/validate.h"
#include "support/test_names.h"
#include "tools/showtool/png_io.h"

namespace sp::showtool {

using namespace authoring;

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<u8>>;

// Encodes pixels given as 0xAARRGGBB words, the form rgb_pixels() makes. The result carries
// colours but no palette indices, so a build has to find each pixel's index by its colour or
// refuse the picture.
std::vector<u8> rgb_png(int width, int height, std::span<const u32> pixels) {
  return encode_png({width, height}, pixels);
}

// Extracts a show in memory. The files are kept in a map by name, so walking them gives the names
// in sorted order, and a test can change one entry and hand the whole map back to build().
Files files_of(const std::vector<u8>& executable) {
  Files files;
  for (auto& [name, bytes] : extract_project(parse_show_file(executable), libpng_codec()).files) {
    files[name] = bytes;
  }
  return files;
}

// Builds from the map in place of a folder: the callback looks each name up and ignores its other
// two arguments. With no template the header and code come from the project or the DOS player;
// with one they come from the template. The result also carries the warnings and the list of
// inputs.
BuiltShow build(const Files& files, const ShowFile* template_show = nullptr) {
  return build_project(
      [&](const std::string& name, std::size_t, const char*) {
        const auto it = files.find(name);
        // The wording matters: the cases for a missing picture and for a missing path drawing look
        // for this text, name first.
        if (it == files.end()) throw ProjectError(name + ": cannot read: no such file");
        return it->second;
      },
      libpng_codec(), template_show);
}

std::string text_of(const std::vector<u8>& bytes) {
  return {bytes.begin(), bytes.end()};
}
std::vector<u8> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// Replaces the first line of show.toml that starts with `key =` by `line`.
void set_line(Files& files, const std::string& key, const std::string& line) {
  // The ASSERT below returns from this helper alone. When the key is missing the failure is
  // recorded and the calling test goes on with show.toml unchanged.
  std::string toml = text_of(files["show.toml"]);
  // The newline in front ties the match to the start of a line, so "path" cannot match inside a
  // longer key or a value. The first match counts whatever table it is in, and a key on the first
  // line of the file would not be found.
  const std::size_t found = toml.find("\n" + key + " = ");
  ASSERT_NE(found, std::string::npos) << key;
  const std::size_t start = found + 1;
  // Skips the key and the three characters " = ". For "path" the value starts 4 + 3 = 7 characters
  // after the start of the line.
  const std::size_t value = start + key.size() + 3;
  // The end is the line's own newline, which stays. An empty replacement thus leaves a blank line,
  // and a replacement with newlines in it adds further keys or tables at this place.
  std::size_t end = toml.find('\n', start);
  // A list written over several lines ends at the first line that starts with "]". The 2 takes in
  // that newline and the bracket; stopping at the first newline would leave the old entries behind
  // as broken TOML.
  if (toml.compare(value, 2, "[\n") == 0) end = toml.find("\n]", start) + 2;  // several lines
  toml.replace(start, end - start, line);
  files["show.toml"] = bytes_of(toml);
}

// Replaces the line of palette.gpl for entry `index` by `line`.
void set_gpl_entry(Files& files, int index, const std::string& line) {
  std::string gpl = text_of(files["palette.gpl"]);
  // The tab in front keeps entry 7 from matching entry 107. The search relies on the name that
  // extract writes, so an entry whose line was replaced by one without a name cannot be found
  // again.
  const std::string name = "\t" + std::to_string(index) + ": vga ";
  const std::size_t at = gpl.find(name);
  ASSERT_NE(at, std::string::npos) << index;
  // The match lies in the middle of the line, after the three colour numbers, so the start of the
  // line is searched backwards. With no newline before it, npos + 1 would give 0, the start of the
  // text.
  const std::size_t start = gpl.rfind('\n', at) + 1;
  gpl.replace(start, gpl.find('\n', at) - start, line);
  files["palette.gpl"] = bytes_of(gpl);
}

// A project as showtool made them before palette.gpl: the picture PNG's palette is the show's.
void without_palette_file(Files& files) {
  set_line(files, "palette", "");
  // Removing the file as well as its key makes a build that still asked for it fail with "cannot
  // read".
  files.erase("palette.gpl");
}

// Drops the MZ header, so the offsets in image:: can index the result directly whatever the
// header's length is.
std::vector<u8> image_of(const std::vector<u8>& executable) {
  return parse_show_file(executable).image;
}

// --- shows of many settings

std::vector<u8> palette_ramp() {
  // 256 entries of three values, each within 0 to 63. The sequence repeats after 64 values, and so
  // whole colours repeat after 64 entries: byte 192 is 192 * 7 % 64 = 0, as byte 0 is. A picture
  // in this palette therefore has colours that stand at several indices.
  std::vector<u8> p(768);
  for (int i = 0; i < 768; ++i) p[std::size_t(i)] = u8((i * 7) % 64);
  return p;
}

// One show for the round trip. The name also becomes part of the test's name, and make builds the
// executable afresh at each call.
struct ShowCase {
  const char* name;
  std::function<std::vector<u8>()> make;
  // False for shows whose contents the validator need not accept; their bytes must still come back
  // unchanged.
  bool valid = true;
};

// Joins header, image and trailing bytes and fills in the two size fields of the MZ header. The
// header is a copy and must have at least 6 bytes.
std::vector<u8> with_header(std::vector<u8> header, const std::vector<u8>& image,
                            const std::vector<u8>& trailing) {
  // The trailing bytes are left out of the size, so by the header's own account they lie after the
  // program, which is the situation the round trip has to keep.
  const std::size_t size = header.size() + image.size();
  // Bytes 2 and 3 are the bytes used in the last 512-byte page, bytes 4 and 5 the number of pages
  // rounded up, low byte first. A size of 1,000 gives 488 and 2; a size of 1,024 gives 0 and 2,
  // where 0 stands for a full last page.
  header[2] = u8(size % 512);
  header[3] = u8((size % 512) >> 8);
  header[4] = u8((size + 511) / 512);
  header[5] = u8(((size + 511) / 512) >> 8);
  header.insert(header.end(), image.begin(), image.end());
  header.insert(header.end(), trailing.begin(), trailing.end());
  return header;
}

// The shows for the parameterised tests, which refer to them by index. The list is a static inside
// a function, so it is built at the first call and is ready whenever googletest asks for its size
// or a name.
const std::vector<ShowCase>& show_cases() {
  static const std::vector<ShowCase> cases = {
      {"new show", [] { return ShowBuilder().executable(); }},
      {"effects and steps",
       [] {
         std::vector<u8> order(160);
         // The high digit is i / 16 and the low digit runs through 0 to 15 in steps of 7, so the
         // 160 tiles each come once but out of order. For i = 17 the value is 1 << 4 | 119 % 16 =
         // 0x17. The order given for the way out repeats the one tile 0x95, so it is no
         // permutation at all.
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
         // A column's offset is row * 320 + column. The row climbs from 60 to 6 over 330 columns,
         // and the column wraps at the screen's edge: x = 320 gives row 60 - 53 = 7 and column 0,
         // thus 2,240.
         for (int x = 0; x < 330; ++x) path.push_back(u16((60 - x / 6) * 320 + x % 320));
         // 50 steps of one screen row each, except a first step of 0 and a sixth of 321, one row
         // down and one pixel to the right. Unequal steps cannot be written as one number for the
         // whole list.
         std::vector<u16> steps(50, 320);
         steps[0] = 0;
         steps[5] = 321;
         b.glyph_size(25, 24).row_steps(steps).path(path).scroll_speed(3);
         for (int c = 'A'; c <= 'Z'; ++c) {
           // Twelve glyphs of 25 pixels fill 300 of the sheet's 320 columns, and each row of
           // glyphs is 24 pixels high. N is letter 13, so it sits at 1 * 25 + 1 * 24 * 320 =
           // 7,705.
           b.glyph_offset(u8(c), u16((c - 'A') % 12 * 25 + (c - 'A') / 12 * 24 * 320));
           // Small letters share the glyphs of the capitals, so two character codes have the same
           // offset and both have to come back.
           b.glyph_offset(u8(c + 32), u16((c - 'A') % 12 * 25 + (c - 'A') / 12 * 24 * 320));
         }
         // The text has braces, a quote and a backslash, which script.txt must tell from its own
         // syntax, spaces between command bytes, and a 0x1A after the 0xE7 that is {restart}.
         b.script(std::string_view("HELLO world{}\"\\ \xF3\xF3\xF3   \xF2\xF2\xF2 AGAIN\xE7\x1A"));
         return b.executable();
       }},
      {"every palette code and a pause",
       [] {
         // 0xFA is {cycle} and takes the next three bytes as numbers. The second one takes 0xE7,
         // 0xF2 and 1, so that 0xE7 is a number there and not {restart}. The last 0xFA stands
         // after a {restart} with a single byte behind it, too few for its numbers.
         const std::vector<u8> s = {0xFA, 16,   32,   2,    'A',  0xFD, 0,    10,   40,
                                    'B',  0xF3, 0xF3, ' ',  ' ',  0xF2, 0xF2, 0xFA, 0xE7,
                                    0xF2, 1,    'C',  0xFB, 0xFC, 'D',  0xE7, 0xFA, 0xE7};
         return ShowBuilder().script(std::span(s)).executable();
       }},
      {"picture, palette and font",
       [] {
         std::vector<u8> pixels(64000), font(64000);
         for (std::size_t i = 0; i < pixels.size(); ++i) {
           // Wraps through the byte values with the palette ramp's repeated colours, so the round
           // trip must keep each pixel's own index and not just its colour.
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
         // Characters are at even offsets and attributes at odd ones. Offset 2 gets 2 * 13 = 0x1A
         // as its character, the byte for which extract writes endscreen.bin in place of
         // endscreen.ans.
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
         // A fixed seed gives the same bytes on each run, so a failure can be repeated.
         std::mt19937 random(3);
         // The counter is a u16, so the limit must not be above 65,535: the counter would wrap to
         // 0 before it got there and the loop would not end.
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
         // The blue value of entry 1. A picture PNG can show no more than its low six bits, 200 -
         // 192 = 8, so the exact value has to travel in the palette file.
         p[5] = 200;
         return ShowBuilder().picture_palette(p).executable();
       }},
      {"scroller wider than the data area",
       [] { return ShowBuilder().data16(field::kScrollerWidth, 9000).executable(); }, false},
      {"another header, a longer image and bytes after it",
       [] {
         // A header unlike the standard one: 32 paragraphs of 16 bytes make its 512 bytes, and it
         // has two relocations. Their table is at 0x40, with four bytes for each: offset 0x34 and
         // offset 0x12, both in segment 0.
         std::vector<u8> header(512, 0);
         header[0] = 'M';
         header[1] = 'Z';
         header[6] = 2;  // relocations
         header[8] = 32;
         header[0x18] = 0x40;
         header[0x40] = 0x34;
         header[0x44] = 0x12;
         auto image = ShowBuilder().image_bytes();
         // One changed code byte is enough to make the code differ from the DOS player's. The
         // build gets no template here, so the project itself must bring the header, the code and
         // the extra bytes.
         image[5] = 0x90;  // another program
         // These five bytes count as part of the image in the header's size; the three handed to
         // with_header() as trailing bytes do not.
         image.insert(image.end(), {1, 2, 3, 4, 5});
         return with_header(header, image, {9, 8, 7});
       }},
      {"every byte random",
       [] {
         std::mt19937 random(11);
         // The variable may share its name with the namespace image: a name before :: is looked up
         // among namespaces and types, so image::kSize still finds the constant. Later tests rely
         // on the same rule.
         std::vector<u8> image(image::kSize);
         for (auto& b : image) b = u8(random());
         return with_header(ShowBuilder::standard_header(), image, {});
       },
       false},
  };
  return cases;
}

// The parameter is an index into show_cases(). Plain TESTs below use the same suite name without a
// clash, since the parameterised ones are registered under "Shows/ShowtoolRoundTrip".
class ShowtoolRoundTrip : public testing::TestWithParam<std::size_t> {};

TEST_P(ShowtoolRoundTrip, ExtractThenBuildGivesTheSameBytes) {
  const ShowCase& c = show_cases()[GetParam()];
  const auto executable = c.make();
  // The project goes through the map and back with no template, so whatever differs from the
  // standard player must have been written out by extract.
  const auto built = build(files_of(executable));
  ASSERT_EQ(built.executable.size(), executable.size()) << c.name;
  EXPECT_TRUE(built.executable == executable) << c.name;
  if (c.valid) {
    // Checks the rebuilt show and not the input, and asks for no errors; warnings from the
    // validator are let through.
    EXPECT_FALSE(has_errors(validate_show_file(parse_show_file(built.executable)))) << c.name;
  }
}

// The range leaves out its end, so it covers the list's indices exactly. googletest wants names
// that are unique within the suite, so two cases must not have names that test_name() turns into
// the same word.
INSTANTIATE_TEST_SUITE_P(Shows, ShowtoolRoundTrip,
                         testing::Range<std::size_t>(0, show_cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return test::test_name(show_cases()[info.param].name);
                         });

// An editor that trims the spaces at the ends of lines leaves every extracted script as it is.
TEST_P(ShowtoolRoundTrip, AScriptTrimmedByAnEditorBuildsTheSameBytes) {
  const auto executable = show_cases()[GetParam()].make();
  auto files = files_of(executable);
  const std::string script = text_of(files["script.txt"]);
  // Takes away spaces and tabs in front of a newline and leaves those on a last line without one.
  // Spaces that the scroller shows must therefore not stand bare at the end of a line in the
  // extracted script.
  files["script.txt"] = bytes_of(std::regex_replace(script, std::regex("[ \t]+\n"), "\n"));
  EXPECT_TRUE(build(files).executable == executable) << show_cases()[GetParam()].name;
}

TEST(ShowtoolRoundTrip, ShowtoolsOwnShowNeedsNoSideFiles) {
  const auto files = files_of(ShowBuilder().executable());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The names compare as a sorted list because they come from a map. A side file for the header,
  // the code or unread bytes would show up here as an extra name.
  EXPECT_EQ(names,
            (std::vector<std::string>{"endscreen.ans", "endscreen.png", "font.png", "palette.gpl",
                                      "picture.png", "script.txt", "show.toml"}));
}

// The conformance shows (SHOWPLAYER_CONFORMANCE_DIR overrides where they are).
fs::path conformance_dir() {
  const char* dir = std::getenv("SHOWPLAYER_CONFORMANCE_DIR");
  // An environment variable that is set but empty gives an empty path, which does not exist, so
  // the test is then skipped and not run on the default folder.
  return dir != nullptr ? fs::path(dir) : fs::path(CONFORMANCE_DIR);
}

std::vector<fs::path> conformance_shows() {
  std::vector<fs::path> shows;
  // A missing folder gives an empty list, which the test takes as a reason to skip;
  // directory_iterator would throw.
  if (!fs::exists(conformance_dir())) return shows;
  for (const auto& e : fs::directory_iterator(conformance_dir())) {
    // The comparison is exact, so a file that ends in ".EXE" is passed over.
    if (e.path().extension() == ".exe") shows.push_back(e.path());
  }
  // Directory order is unspecified; sorting keeps the order of failures the same between runs.
  std::sort(shows.begin(), shows.end());
  return shows;
}

// A file that cannot be opened gives no bytes and no error here, so it comes to light when the
// empty vector is parsed as a show.
std::vector<u8> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShowtoolRoundTrip, ConformanceShowsWithAndWithoutTheirTemplate) {
  const auto shows = conformance_shows();
  if (shows.empty()) GTEST_SKIP() << "no conformance shows at " << conformance_dir();
  for (const auto& path : shows) {
    const auto executable = read_all(path);
    auto files = files_of(executable);
    EXPECT_TRUE(build(files).executable == executable) << path;
    const std::string script = text_of(files["script.txt"]);
    files["script.txt"] = bytes_of(std::regex_replace(script, std::regex("[ \t]+\n"), "\n"));
    // The show serves as its own template, so its header and code come from there and must agree
    // with what the project says. The second build also uses the trimmed script, so one pass
    // covers both changes.
    const ShowFile self = parse_show_file(executable);
    EXPECT_TRUE(build(files, &self).executable == executable) << path;
  }
}

TEST(ShowtoolBuild, TemplateGivesHeaderAndCode) {
  auto template_image = ShowBuilder().image_bytes();
  // A pattern in place of the code makes it certain that the code compared below was copied from
  // the template and not taken from the DOS player.
  for (std::size_t i = 0; i < image::kCodeSize; ++i) template_image[i] = u8(i * 3);
  std::vector<u8> header(512, 0);
  header[0] = 'M';
  header[1] = 'Z';
  header[8] = 32;
  header[6] = 1;
  const ShowFile tmpl = parse_show_file(with_header(header, template_image, {}));

  const auto show = ShowBuilder().effects(2, 2, 2).executable();
  // The project supplies what follows the code and the template what comes before it. The checks
  // below split the result at image::kCodeSize for that reason.
  const auto built = build(files_of(show), &tmpl).executable;
  const ShowFile result = parse_show_file(built);
  EXPECT_EQ(result.header_bytes, tmpl.header_bytes);
  EXPECT_TRUE(std::equal(result.image.begin(), result.image.begin() + image::kCodeSize,
                         template_image.begin()));
  const auto original = image_of(show);
  EXPECT_TRUE(std::equal(result.image.begin() + image::kCodeSize, result.image.end(),
                         original.begin() + image::kCodeSize));
}

TEST(ShowtoolBuild, WithoutTemplateTheHeaderAndCodeAreTheDosPlayers) {
  auto files = files_of(ShowBuilder().executable());
  const auto exe = build(files).executable;
  // The standard header is 224 bytes, or 14 paragraphs, so the image starts at byte 224 of the
  // executable and the code is compared from there.
  EXPECT_EQ(std::vector<u8>(exe.begin(), exe.begin() + 224), standard_header_for(image::kSize));
  const auto header = dos_player::header();
  EXPECT_TRUE(std::equal(header.begin(), header.end(), exe.begin()));
  const auto code = dos_player::code();
  EXPECT_TRUE(std::equal(code.begin(), code.end(), exe.begin() + 224));
  // Reads the version out of the code bytes in the built file, which shows that the code can still
  // be recognised once it is inside a show.
  EXPECT_EQ(dos_player::version_of(std::span(exe).subspan(224, image::kCodeSize)),
            dos_player::version());
}

TEST(ShowtoolBuild, EditsOfTextColoursAndPathReachTheShow) {
  auto files = files_of(ShowBuilder().executable());
  // The line break after {drop} adds no byte. The script compiles to 4 + 4 + 4 + 1 + 1 = 14 bytes:
  // "NEW ", the cycle with its three numbers, "TEXT", the drop and the restart.
  files["script.txt"] = bytes_of("NEW {cycle 1 5 2}TEXT{drop}\n{restart}");
  set_line(files, "path", "path = [[10, 100], [11, 101], [12, 102]]");
  set_line(files, "exit_text", "exit_text = \"Bye!\\r\\n$\"");
  // A colour edited in the palette (its name's values no longer show it), and a pixel of it.
  set_gpl_entry(files, 7, "255 128   0\t7: vga 0 0 0");
  IndexedImage picture = read_indexed_png(files["picture.png"], "picture.png");
  // The PNG's palette has to get the same colour as palette.gpl, because the build matches pixels
  // by colour; a colour in the PNG alone would be refused as not in the palette.
  picture.palette[7] = {255, 128, 0};
  picture.pixels[320 * 5 + 9] = 7;
  files["picture.png"] = write_indexed_png(picture);

  const auto image = image_of(build(files).executable);
  auto d8 = [&](u16 offset) { return image[image::kDataArea + offset]; };
  // Words are stored low byte first. The parentheses of the calls matter less than the shift: <<
  // binds tighter than |, so only the high byte is shifted.
  auto d16 = [&](u16 offset) { return u16(d8(offset) | d8(u16(offset + 1)) << 8); };
  EXPECT_EQ(d16(field::kScrollerWidth), 3);
  // The third of the three points, two bytes for each: [12, 102] is stored as 102 * 320 + 12 =
  // 32,652.
  EXPECT_EQ(d16(field::kColumnOffsets + 4), 102 * 320 + 12);
  EXPECT_EQ(std::string(&image[image::kDataArea + field::kScript],
                        &image[image::kDataArea + field::kScript] + 14),
            "NEW \xFA\x01\x05\x02TEXT\xFC\xE7");
  EXPECT_EQ(std::string(&image[image::kDataArea + field::kExitText],
                        &image[image::kDataArea + field::kExitText] + 8),
            "Bye!\r\n$$");
  // Entry 7 starts at byte 7 * 3 = 21. The eight-bit values 255, 128 and 0 become 63, 32 and 0 on
  // the VGA's scale, as 128 * 63 / 255 is 31.6 and is rounded.
  EXPECT_EQ(image[image::kPicturePalette + 21], 63);
  EXPECT_EQ(image[image::kPicturePalette + 22], 32);
  EXPECT_EQ(image[image::kPicturePalette + 23], 0);
  EXPECT_EQ(image[image::kPicture + 320 * 5 + 9], 7);
}

// A tile effect plays every tile once in reading order where show.toml gives no order; an order
// that no effect plays stays zero, and extract leaves such an all-zero order out again.
TEST(ShowtoolBuild, ATileEffectWithoutAnOrderTakesEveryTileInReadingOrder) {
  auto files = files_of(ShowBuilder().executable());
  const std::string toml = text_of(files["show.toml"]);
  EXPECT_EQ(toml.find("\ntile_order_in = "), std::string::npos) << "no effect plays it";
  EXPECT_EQ(toml.find("\ntile_order_out = "), std::string::npos);
  // Changes the opening effect and nothing else, so the order for the way in is filled with 0, 1,
  // 2 and so on while the one for the way out stays zero.
  set_line(files, "opening", "opening = 3");
  const auto image = image_of(build(files).executable);
  for (int i = 0; i < kTileOrderSize; ++i) {
    ASSERT_EQ(image[image::kDataArea + field::kTileOrderIn + i], i) << i;
    ASSERT_EQ(image[image::kDataArea + field::kTileOrderOut + i], 0) << i;
  }
  // A show whose tile effect plays an all-zero order keeps it, and builds back byte for byte.
  const auto zero = ShowBuilder().effects(1, 3, 3).executable();
  const auto zero_files = files_of(zero);
  // An order of one repeated value is written as a single number. It has to be written because an
  // effect plays it: left out, the build would put in reading order and the bytes would differ.
  EXPECT_NE(text_of(zero_files.at("show.toml")).find("\ntile_order_in = 0x00\n"),
            std::string::npos);
  EXPECT_EQ(build(zero_files).executable, zero);
}

// The settings that call a generator give the bytes the generator makes, named where the path
// is drawn in a file; extract writes the bytes it finds, and they build back the same show.
TEST(ShowtoolBuild, ShapesNamedOrdersAndGradientsAreWhatTheirGeneratorsMake) {
  // The tile effects make extract write both orders, which gives set_line() lines to replace. The
  // glyph height of 20 matters for the drawn path further down.
  auto files = files_of(ShowBuilder().effects(1, 3, 3).glyph_size(8, 20).executable());
  set_line(files, "opening", "opening = 3");
  set_line(files, "tile_order_in", "tile_order_in = \"spiral\"");
  set_line(files, "tile_order_out", "tile_order_out = { order = \"random\", seed = 7 }");
  set_line(files, "path",
           "path = { shape = \"wave\", y = 150, amplitude = 8, wavelength = 160, phase = 90 }");
  std::string toml = text_of(files["show.toml"]);
  // Put at the end because a TOML table runs to the next header: anywhere earlier it would take
  // over the keys that follow it.
  toml +=
      "\n[palette]\ngradients = [{ first = 80, last = 95, from = \"#000040\", to = "
      "\"#80C0FF\" }]\n";
  files["show.toml"] = bytes_of(toml);
  const BuiltShow built = build(files);
  EXPECT_TRUE(built.warnings.empty());
  const auto image = image_of(built.executable);
  auto d16 = [&](u16 offset) {
    return u16(image[image::kDataArea + offset] | image[image::kDataArea + offset + 1] << 8);
  };
  // The expected path comes from the generator itself, so this test checks that the settings reach
  // it with the right values and not the shape of the wave.
  const auto path = wave_path({.centre = 150, .amplitude = 8, .wavelength = 160, .phase = 90});
  ASSERT_EQ(d16(field::kScrollerWidth), path.size());
  for (std::size_t c = 0; c < path.size(); ++c) {
    ASSERT_EQ(d16(u16(field::kColumnOffsets + 2 * c)), path[c].y * 320 + path[c].x) << c;
  }
  const auto spiral = *named_tile_order("spiral");
  // The seed must be the one in show.toml, since the order is made from it. The result is
  // dereferenced unchecked, so both names must be ones the generator knows.
  const auto random = *named_tile_order("random", 7);
  for (int i = 0; i < kTileOrderSize; ++i) {
    ASSERT_EQ(image[image::kDataArea + field::kTileOrderIn + i], spiral[std::size_t(i)]) << i;
    ASSERT_EQ(image[image::kDataArea + field::kTileOrderOut + i], random[std::size_t(i)]) << i;
  }
  // First and last are both included: 80 to 95 is 16 entries, 48 bytes, starting at byte 240 of
  // the palette.
  const auto gradient = palette_gradient(80, 95, {0, 0, 0x40}, {0x80, 0xC0, 0xFF});
  EXPECT_TRUE(std::equal(gradient.begin(), gradient.end(),
                         image.begin() + std::ptrdiff_t(image::kPicturePalette + 3 * 80)));
  // Extract keeps what it found: the bytes, which build back byte for byte.
  EXPECT_EQ(build(files_of(built.executable)).executable, built.executable);

  // A path drawn in a PNG, which the build reads as one of its files.
  IndexedImage drawing{320, 200, std::vector<u8>(64000, 0), {{0, 0, 0}, {255, 255, 255}}};
  // A horizontal line on row 100 from column 20 to 299, thus 280 columns; the scroller's width
  // must be the same number.
  for (int x = 20; x < 300; ++x) drawing.pixels[std::size_t(100 * 320 + x)] = 1;
  files["path.png"] = write_indexed_png(drawing);
  set_line(files, "path", "path = { shape = \"drawn\", file = \"path.png\" }");
  const BuiltShow drawn = build(files);
  EXPECT_NE(std::find(drawn.inputs.begin(), drawn.inputs.end(), "path.png"), drawn.inputs.end());
  const auto drawn_image = image_of(drawn.executable);
  auto drawn16 = [&](u16 offset) {
    return drawn_image[image::kDataArea + offset] | drawn_image[image::kDataArea + offset + 1] << 8;
  };
  EXPECT_EQ(drawn16(field::kScrollerWidth), 280);
  // Row 90 is 10 above the drawn row 100, half of the glyph height of 20, so the drawn line runs
  // through the middle of the letters. The first column is 20, where the drawing starts.
  EXPECT_EQ(drawn16(field::kColumnOffsets), 90 * 320 + 20);

  // A circle: its columns as the generator makes them; that its sides draw over each other is
  // said by the author's warnings, as for any path (showtool's build and check).
  set_line(files, "path", "path = { shape = \"circle\", centre = [160, 100], radius = 60 }");
  const BuiltShow circle = build(files);
  EXPECT_TRUE(circle.warnings.empty());
  const auto circle_image = image_of(circle.executable);
  EXPECT_EQ(circle_image[image::kDataArea + field::kScrollerWidth] +
                256 * circle_image[image::kDataArea + field::kScrollerWidth + 1],
            static_cast<int>(circle_path({.centre_x = 160, .centre_y = 100, .radius = 60}).size()));
}

TEST(ShowtoolBuild, MistakesInGeneratorSettingsAreNamedAtTheirPlace) {
  // A setting, the line that replaces it and a part of the expected message. The message is
  // searched for as plain text here, so its brackets and dots need no escaping.
  struct Case {
    const char* key;
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"path", "path = { y = 100 }", "needs shape = \"wave\""},
      {"path", "path = { shape = \"spiral\" }", "scroller.path.shape is \"spiral\"; it is wave"},
      {"path", "path = { shape = \"wave\", amp = 3 }", "unknown key 'amp' in scroller.path"},
      {"path", "path = { shape = \"wave\", y = 200, amplitude = 8 }",
       "column 35 is at [35, 205], off the screen"},
      {"path", "path = { shape = \"wave\", wavelength = 0 }", "scroller.path.wavelength is 0"},
      {"path", "path = { shape = \"wave\", y = \"top\" }", "scroller.path.y must be a number"},
      {"path", "path = { shape = \"line\", from = [0, 150] }", "needs to = [x, y]"},
      {"path", "path = { shape = \"circle\", radius = 2000 }", "radius is 2000; it is 1 to 1273"},
      {"path", "path = { shape = \"drawn\", file = \"none.png\" }", "none.png: cannot read"},
      {"path", "path = { shape = \"drawn\", file = \"picture.png\" }", "picture.png: "},
      {"tile_order_in", "tile_order_in = \"random\"", "needs a seed"},
      {"tile_order_in", "tile_order_in = { order = \"zigzag\" }",
       "effects.tile_order_in.order is \"zigzag\"; it is rows, columns"},
      {"tile_order_in", "tile_order_in = { order = \"random\", seed = -1 }", "seed is -1"},
  };
  // With tile effects in use extract writes tile_order_in. In a plain new show that line is left
  // out and set_line() would find nothing to replace.
  const auto base = files_of(ShowBuilder().effects(1, 3, 3).executable());
  for (const Case& c : cases) {
    auto files = base;
    set_line(files, c.key, c.line);
    try {
      build(files);
      // ADD_FAILURE records the missing error and lets the loop go on to the remaining cases,
      // where FAIL would end the test.
      ADD_FAILURE() << c.line;
    } catch (const ProjectError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << c.line << "\n" << what;
      // Two cases are about another file, one that is missing and one that is no path drawing, so
      // their messages start with that file's name. The others must start with show.toml, line and
      // column.
      if (std::string(c.message).find("cannot read") == std::string::npos &&
          std::string(c.message) != "picture.png: ") {
        EXPECT_TRUE(std::regex_search(what, std::regex("^show\\.toml:[0-9]+:[0-9]+: "))) << what;
      }
    }
  }
  const Case gradients[] = {
      {"", "gradients = { first = 1 }", "palette.gradients must be a list"},
      {"", "gradients = [{ first = 1, from = \"#000000\", to = \"#FFFFFF\" }]",
       "needs first and last"},
      {"", "gradients = [{ first = 1, last = 300, from = \"#000000\", to = \"#FFFFFF\" }]",
       "palette.gradients[0].last is 300; it is 0 to 255"},
      {"", "gradients = [{ first = 1, last = 3, from = \"red\", to = \"#FFFFFF\" }]",
       "palette.gradients[0].from is \"red\"; a colour is written \"#RRGGBB\""},
      {"", "colours = 3", "unknown key 'colours' in [palette]"},
  };
  for (const Case& c : gradients) {
    auto files = base;
    // The key is left empty in these cases because the base has no [palette] table to edit; each
    // case adds its own to a fresh copy of the text.
    files["show.toml"] = bytes_of(text_of(files["show.toml"]) + "\n[palette]\n" + c.line + "\n");
    try {
      build(files);
      ADD_FAILURE() << c.line;
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The letters of a script, of the exit text and of the glyph table come out as the letters they
// are, and build back to the same bytes.
TEST(ShowtoolRoundTrip, CodePage437LettersAreWrittenAsThemselves) {
  // The literal is split after \xE1 because a hex escape takes as many hex digits as follow: the e
  // of the next word would become part of it. In code page 437 the bytes 0x81, 0xE1 and 0x94 are
  // ü, ß and ö.
  const std::string script =
      "Gr\x81\xE1"
      "e aus K\x94ln \xC9\xCD\xBB \xE7";
  const auto show =
      ShowBuilder().script(script).exit_text("Tsch\x81ss!$").glyph_offset(0x81, 20).executable();
  const auto files = files_of(show);
  EXPECT_EQ(text_of(files.at("script.txt")), "Grüße aus Köln ╔═╗ {restart}\n");
  const std::string toml = text_of(files.at("show.toml"));
  EXPECT_NE(toml.find("exit_text = \"Tschüss!$\""), std::string::npos);
  // The glyph offset 20 is written as [x, y], and 0 * 320 + 20 gives [20, 0].
  EXPECT_NE(toml.find("\n\"ü\" = [20, 0]\n"), std::string::npos);
  EXPECT_EQ(build(files).executable, show);
}

TEST(ShowtoolBuild, PaletteValuesScaleBackWithoutLoss) {
  // The 64 VGA values lie about four apart on the scale of 0 to 255, so rounding to the nearest in
  // each direction returns the value it started from.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(png_to_dac(dac_to_png(u8(v))), v);
  EXPECT_EQ(dac_to_png(63), 255);
  // Eight-bit values between two VGA values go to the nearer one: 130 * 63 / 255 is 32.1.
  EXPECT_EQ(png_to_dac(130), 32);
}

TEST(ShowtoolBuild, WithoutAPaletteFileAShortPngPaletteTakesZeroForTheRest) {
  auto files = files_of(ShowBuilder().picture_palette(palette_ramp()).executable());
  without_palette_file(files);
  IndexedImage picture = read_indexed_png(files["picture.png"], "picture.png");
  // Leaves 16 entries, which are 48 bytes of the show's palette; the bytes from 48 to 767 must
  // then be zero and not what the extracted show had there.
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
  // A PNG chunk is the length of its body, high byte first, four letters of type, the body and a
  // CRC. The CRC covers type and body but not the length, hence the separate vector for the two.
  auto chunk = [&](const char* type, const std::vector<u8>& body) {
    const u32 n = u32(body.size());
    for (int k = 3; k >= 0; --k) png.push_back(u8(n >> (8 * k)));
    std::vector<u8> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const u32 crc = u32(crc32(0, typed.data(), uInt(typed.size())));
    for (int k = 3; k >= 0; --k) png.push_back(u8(crc >> (8 * k)));
  };
  // Width 0x0140 = 320, height 200, 4 bits a pixel, colour type 3 (palette); the three zeros are
  // the standard compression, the standard filter method and no interlacing.
  chunk("IHDR", {0, 0, 1, 64, 0, 0, 0, 200, 4, 3, 0, 0, 0});
  std::vector<u8> palette;
  // 17 spreads 0 to 15 evenly over 0 to 255, so entry 15 has red 255, which the test below expects
  // as 63.
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {u8(i * 17), 0, 255});
  chunk("PLTE", palette);
  std::vector<u8> rows;
  for (int y = 0; y < 200; ++y) {
    // Each row starts with its filter type, where 0 means that the bytes are stored as they are.
    rows.push_back(0);
    // Two pixels share a byte, the left one in the high half. At y = 7 the first byte holds pixels
    // 7 and 8 and is 0x78.
    for (int x = 0; x < 320; x += 2) rows.push_back(u8(((x + y) % 16) << 4 | (x + 1 + y) % 16));
  }
  // compressBound() gives the largest size the packed rows can have. compress() then sets size to
  // the length in use, and the buffer is cut to it so that the chunk's length is right.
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
  // With palette.gpl gone the picture's own palette is the show's, so pixel values are taken as
  // indices.
  without_palette_file(files);
  files["picture.png"] = four_bit_png();
  const auto image = image_of(build(files).executable);
  for (int y : {0, 7, 199}) {
    // Even and odd columns at both edges test the high and the low half of a byte as well as the
    // first and last byte of a row.
    for (int x : {0, 1, 318, 319}) {
      EXPECT_EQ(image[image::kPicture + std::size_t(y * 320 + x)], (x + y) % 16) << x << "," << y;
    }
  }
  EXPECT_EQ(image[image::kPicturePalette + 3 * 15], 63);
  EXPECT_EQ(image[image::kPicturePalette + 3 * 15 + 2], 63);
  // The PNG ends at entry 15, so the blue of entry 16 is filled with zero.
  EXPECT_EQ(image[image::kPicturePalette + 3 * 16 + 2], 0);
}

// --- the palette file is the authority; pictures are taken by colour

// A palette of 256 different colours, with values above 63 at entry 200 (it shows as 50, 0, 40).
std::vector<u8> distinct_palette() {
  std::vector<u8> palette(768);
  for (int i = 0; i < 256; ++i) {
    // Red changes after four entries and green tells the four apart (0, 21, 42, 63), so no two
    // entries agree in both. Entry 200 works out as 50, 0 and 1,000 % 64 = 40.
    palette[std::size_t(i) * 3] = u8(i / 4);
    palette[std::size_t(i) * 3 + 1] = u8(i % 4 * 21);
    palette[std::size_t(i) * 3 + 2] = u8(i * 5 % 64);
  }
  // 114 has the same low six bits as 50, so the entry looks the same but its byte differs. Only
  // the name in palette.gpl can bring it back.
  palette[200 * 3] = 50 + 64;
  return palette;
}

// A picture of every index in the colours of distinct_palette().
std::vector<u8> show_of_many_colours() {
  std::vector<u8> pixels(kPictureSize);
  // 31 is odd, so 256 neighbouring pixels of a row run through the 256 indices once each; p / 320
  // shifts the pattern from row to row.
  for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = u8((p * 31 + p / 320) % 256);
  return ShowBuilder().picture_palette(distinct_palette()).picture(pixels).executable();
}

// The PNG an editor writes: the same picture, its palette reordered to first use and shortened
// to the entries in use (so a duplicate's index moves).
std::vector<u8> reordered_png(const std::vector<u8>& png) {
  const IndexedImage in = read_indexed_png(png, "picture.png");
  IndexedImage out{in.width, in.height, {}, {}};
  std::map<u8, u8> moved;
  for (u8 p : in.pixels) {
    // The size is read before the insertion, so a new index gets the number of indices seen so
    // far. Pixels 9, 5, 9 become 0, 1, 0, with the colours of 9 and 5 as the new palette. At most
    // 256 indices exist, so the largest new one, 255, fits a u8.
    const auto [it, added] = moved.try_emplace(p, u8(moved.size()));
    if (added) out.palette.push_back(in.palette[p]);
    out.pixels.push_back(it->second);
  }
  return write_indexed_png(out);
}

std::vector<u32> rgb_pixels(const IndexedImage& image) {
  std::vector<u32> pixels;
  for (u8 p : image.pixels) {
    const auto& c = image.palette[p];
    // The top byte is alpha, set to opaque; red, green and blue follow it, as rgb_png() expects.
    pixels.push_back(0xFF000000u | u32(c[0]) << 16 | u32(c[1]) << 8 | c[2]);
  }
  return pixels;
}

TEST(ShowtoolPalette, ExtractWritesEveryEntryWithItsExactValuesInItsName) {
  const auto files = files_of(show_of_many_colours());
  const std::string gpl = text_of(files.at("palette.gpl"));
  EXPECT_EQ(gpl.substr(0, 13), "GIMP Palette\n");
  // The three numbers are the colour on the scale of 0 to 255 for an editor to show, and the name
  // holds the VGA values: 21 shows as 85 and 5 as 20.
  EXPECT_NE(gpl.find("\n   0  85  20\t1: vga 0 21 5\n"), std::string::npos);
  // 114 shows as 202, the colour of 50, so here the name alone has the exact value.
  EXPECT_NE(gpl.find("\n 202   0 162\t200: vga 114 0 40\n"), std::string::npos);
  EXPECT_EQ(files.count("picture-palette.bin"), 0u);
  EXPECT_NE(text_of(files.at("show.toml")).find("\npalette = \"palette.gpl\"\n"),
            std::string::npos);
}

TEST(ShowtoolPalette, AReorderedAndShortenedPngPaletteBuildsTheSameIndices) {
  const auto show = show_of_many_colours();
  auto files = files_of(show);
  // Nearly every pixel now has another index in the PNG, yet the colours are distinct, so matching
  // by colour must find the original indices without a warning.
  files["picture.png"] = reordered_png(files["picture.png"]);
  const auto built = build(files);
  EXPECT_TRUE(built.executable == show);
  EXPECT_TRUE(built.warnings.empty());
}

// A palette.gpl of the first entries only (a cycle's gradient, say) sets those; the rest are
// the picture PNG's, and the build says so.
TEST(ShowtoolPalette, AShortPaletteFileSetsItsEntriesAndThePictureTheRest) {
  std::vector<u8> palette = distinct_palette();
  // Puts entry 200 back to 50. It will come from the PNG in this test, which could not give back
  // 114.
  palette[200 * 3] = 50;  // a value the PNG holds too
  std::vector<u8> pixels(kPictureSize);
  for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = u8(p % 256);
  const auto show = ShowBuilder().picture_palette(palette).picture(pixels).executable();
  Files files = files_of(show);
  std::string gpl = text_of(files["palette.gpl"]);
  // Finds entry 16, goes back to the newline before it and keeps the text up to and including that
  // newline, so entries 0 to 15 remain.
  gpl = gpl.substr(0, gpl.rfind('\n', gpl.find("\t16: vga")) + 1);
  files["palette.gpl"] = bytes_of(gpl);
  const BuiltShow built = build(files);
  EXPECT_EQ(image_of(built.executable), image_of(show));
  ASSERT_EQ(built.warnings.size(), 1u);
  EXPECT_EQ(built.warnings[0].file, "palette.gpl");
  EXPECT_EQ(built.warnings[0].text,
            "has 16 entries: colours 16 to 255 are the picture PNG's (picture.png); list all 256 "
            "to set them here");
}

TEST(ShowtoolPalette, ARepeatedColourKeepsThePixelsOwnIndexOrTakesTheLowestWithAWarning) {
  auto palette = std::vector<u8>(768, 0);  // black at every index but 5
  palette[5 * 3] = 63;
  // Black at index 9 is one of 255 entries of the same colour, which makes the choice of index
  // ambiguous; pixel 7 is red and has a single possible index.
  std::vector<u8> pixels(kPictureSize, 9);
  pixels[7] = 5;
  const auto show = ShowBuilder().picture_palette(palette).picture(pixels).executable();
  auto files = files_of(show);
  const auto same = build(files);
  EXPECT_TRUE(same.executable == show);  // black at index 9 stays 9
  EXPECT_TRUE(same.warnings.empty());

  // The PNG's entries 5 and 9 swapped, the pixels with them: black at PNG index 5, where the
  // palette is red, takes the lowest black; an RGB PNG has no index of its own at all.
  IndexedImage picture = read_indexed_png(files["picture.png"], "picture.png");
  std::swap(picture.palette[9], picture.palette[5]);
  // The picture has no other indices than 5 and 9, so one test swaps both. The image looks as
  // before, but its black pixels now have index 5.
  for (u8& p : picture.pixels) p = p == 9 ? 5 : 9;
  std::string indices;
  for (int i = 0; i < 256; ++i) {
    // Builds the list as the warning writes it: "0, 1, 2, 3, 4, 6" and so on to "254 and 255",
    // without 5.
    if (i != 5) indices += (i == 0 ? "" : i == 255 ? " and " : ", ") + std::to_string(i);
  }
  const auto rgb = rgb_pixels(picture);
  // Both PNGs must give the same picture and one warning. The texts differ in "of PNG index 5",
  // which an RGB picture cannot say; the optional group in the pattern allows for that. The count
  // is 64,000 less the one red pixel.
  for (const auto& png : {write_indexed_png(picture), rgb_png(320, 200, rgb)}) {
    files["picture.png"] = png;
    const auto built = build(files);
    const auto image = image_of(built.executable);
    EXPECT_EQ(image[image::kPicture + 7], 5);
    EXPECT_EQ(image[image::kPicture + 8], 0);
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_EQ(built.warnings[0].file, "picture.png");
    EXPECT_TRUE(std::regex_match(
        built.warnings[0].text,
        std::regex(
            "colour #000000 is at palette indices " + indices +
            "; its 63,999 pixels( of PNG index 5)? take index 0 \\(the first at \\[0, 0\\]\\)")))
        << built.warnings[0].text;
  }
}

TEST(ShowtoolPalette, AnRgbPictureOfThePaletteColoursBuildsTheSameShow) {
  std::vector<u8> palette(768);
  for (int i = 0; i < 768; ++i) palette[std::size_t(i)] = u8((i / 3) % 64 * (i % 3 + 1) % 64);
  // Replaces the red values so that colours differ: four neighbouring entries share a red, and
  // their greens are 2 apart. Entries 4 to 7 have red 1 and greens 8, 10, 12 and 14.
  for (int i = 0; i < 256; ++i) palette[std::size_t(i) * 3] = u8(i / 4);  // all distinct
  std::vector<u8> pixels(kPictureSize);
  for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = u8(p % 251);
  const auto show = ShowBuilder().picture_palette(palette).picture(pixels).executable();
  auto files = files_of(show);
  files["picture.png"] = rgb_png(320, 200, rgb_pixels(read_indexed_png(files["picture.png"], "")));
  const auto built = build(files);
  EXPECT_TRUE(built.executable == show);
  EXPECT_TRUE(built.warnings.empty());
}

TEST(ShowtoolPalette, NearestTakesTheClosestColourWithAWarning) {
  // Entry 3 shows as red 162 and entry 4 as blue 255; the other 254 entries are black.
  std::vector<u8> palette(768, 0);
  palette[3 * 3] = 40;      // entry 3: red 40
  palette[4 * 3 + 2] = 63;  // entry 4: blue
  const auto show = ShowBuilder().picture_palette(palette).executable();
  auto files = files_of(show);
  std::vector<u32> pixels(kPictureSize, 0xFF000000);
  // 176, 0, 16 is 14 and 16 away from entry 3's 162, 0, 0, but 176 away from black in red alone,
  // so entry 3 is the nearest.
  pixels[320 * 2 + 5] = 0xFFB00010;  // reddish, in no entry
  files["picture.png"] = rgb_png(320, 200, pixels);
  try {
    build(files);
    FAIL() << "no error";
  } catch (const ProjectError& e) {
    EXPECT_STREQ(e.what(),
                 "picture.png: 1 pixels have colour #B00010, which is not in the palette "
                 "(palette.gpl); the first at [5, 2] (--nearest takes the nearest palette colour)");
  }
  // Calls build_project() directly because build() has no parameter for the options; true here
  // turns on taking the nearest colour, which was an error in the build above.
  const auto built = build_project(
      [&](const std::string& name, std::size_t, const char*) { return files.at(name); },
      libpng_codec(), nullptr, BuildOptions{true});
  EXPECT_EQ(image_of(built.executable)[image::kPicture + 320 * 2 + 5], 3);
  ASSERT_EQ(built.warnings.size(), 2u);  // black at many indices, and the nearest colour
  EXPECT_EQ(built.warnings[1].text,
            "1 pixels of colour #B00010, not in the palette, take the nearest palette colour 3 "
            "(#A20000; the first at [5, 2])");
}

TEST(ShowtoolPalette, AnEditedEntryTakesTheNearestVgaValueAndTheNameOnlyWhereItAgrees) {
  auto files = files_of(ShowBuilder()
                            .picture_palette(distinct_palette())
                            .picture(std::vector<u8>(kPictureSize, 0))
                            .executable());
  set_gpl_entry(files, 200, " 202   0 162\t200: vga 114 0 40");  // as written: exact
  // The colour no longer agrees with the values in the name, so it counts as edited and wins over
  // them: 255 becomes 63 three times. Entry 200 above still agrees with its name and keeps 114.
  set_gpl_entry(files, 201, " 255 255 255\t201: vga 114 0 40");  // an edited colour
  // Without a name the colour alone decides, and 130 goes to the VGA value 32.
  set_gpl_entry(files, 202, "   0   0 130");                     // no name
  const auto image = image_of(build(files).executable);
  auto entry = [&](int i) {
    return std::vector<u8>(image.begin() + image::kPicturePalette + i * 3,
                           image.begin() + image::kPicturePalette + i * 3 + 3);
  };
  EXPECT_EQ(entry(200), (std::vector<u8>{114, 0, 40}));
  EXPECT_EQ(entry(201), (std::vector<u8>{63, 63, 63}));
  EXPECT_EQ(entry(202), (std::vector<u8>{0, 0, 32}));
}

// --- the end screen as text

TEST(ShowtoolEndScreen, AnsiWhereItIsExactTheBytesElseAndTextInAnAttribute) {
  // The same byte serves as character N and as attribute, a screen that ANSI art can hold exactly.
  std::vector<u8> cells(4000, 0x4E);
  auto files = files_of(ShowBuilder().end_screen(cells, 4000).executable());
  EXPECT_EQ(files.count("endscreen.ans"), 1u);
  EXPECT_EQ(files.count("endscreen.bin"), 0u);
  EXPECT_NE(text_of(files["show.toml"]).find("\nend_screen = \"endscreen.ans\"\n"),
            std::string::npos);
  // Offset 3,000 is even, so this is a character. ANSI art cannot hold it exactly, and extract
  // falls back to the 4,000 bytes themselves.
  cells[3000] = 0x1A;  // the end mark of ANSI art
  const auto show = ShowBuilder().end_screen(cells, 4000).executable();
  files = files_of(show);
  EXPECT_EQ(files.count("endscreen.ans"), 0u);
  EXPECT_EQ(files.count("endscreen.bin"), 1u);
  EXPECT_TRUE(build(files).executable == show);

  set_line(files, "end_screen", "end_screen = \"endscreen.txt\"");
  set_line(files, "end_screen_attribute", "end_screen_attribute = 0x1F");
  // The empty first line leaves row 0 blank, and the text starts on row 1 with a space.
  files["endscreen.txt"] = bytes_of("\n caf\xC3\xA9\n");
  const auto image = image_of(build(files).executable);
  const std::size_t at = image::kDataArea + field::kEndScreen;
  EXPECT_EQ(image[at], ' ');
  EXPECT_EQ(image[at + 1], 0x1F);
  // A row is 80 cells of two bytes, so row 1 starts at 160. The c is in column 1 at 160 + 2, and é
  // in column 4 at 160 + 8, where UTF-8's two bytes have become the one code page 437 byte 0x82.
  EXPECT_EQ(image[at + 160 + 2], 'c');
  EXPECT_EQ(image[at + 160 + 8], 0x82);
  EXPECT_EQ(image[at + 160 + 9], 0x1F);
  // The place in the message counts from 1: the snowman is the first character of the second line.
  files["endscreen.txt"] = bytes_of("ok\n\xE2\x98\x83");
  try {
    build(files);
    FAIL() << "no error";
  } catch (const TextError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "endscreen.txt:2:1: character U+2603 '\xE2\x98\x83' is not one of code page 437's, the "
        "end screen's characters: no end screen can show it");
  }
}

// --- errors

struct BadProject {
  const char* name;
  // Edits the extracted files in place; each test starts from its own fresh copy.
  std::function<void(Files&)> change;
  std::string message;  // a regular expression for the whole message
};

// A picture of the single colour #102030, so a message about it can give the full count of 64,000
// pixels and [0, 0] as the first place.
std::vector<u8> rgb_png(int w, int h) {
  return rgb_png(w, h, std::vector<u32>(std::size_t(w * h), 0xFF102030));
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
       R"(show\.toml:\d+:11: a value must be a number \(2 or 0x02\), a "text" in quotes, or a \[list\])"},
      {"table header not closed",
       [](Files& f) {
         std::string toml = text_of(f["show.toml"]);
         // The 9 is the length of "[effects]"; the header loses its closing bracket while the rest
         // of the file stays.
         f["show.toml"] = bytes_of(toml.replace(toml.find("[effects]"), 9, "[effects"));
       },
       R"(show\.toml:\d+:9: a table header must end with "\]" on its line, as in \[scroller\])"},
      {"key set twice", [](Files& f) { set_line(f, "lead_in", "lead_in = 1\nlead_in = 2"); },
       R"(show\.toml:\d+:11: a key is set twice: 'lead_in' is set above; keep one of them)"},
      {"string not closed", [](Files& f) { set_line(f, "exit_text", "exit_text = \"bye"); },
       R"(show\.toml:\d+:\d+: a string must end on its line with its closing quote; write a line break in it as \{x0A\})"},
      {"list not closed",
       [](Files& f) { f["show.toml"] = bytes_of("[scroller]\npath = [[0, 1],\n"); },
       R"(show\.toml:2:17: a list is not closed: put "\]" after its last entry)"},
      {"dotted table header of 40,000 parts",
       [](Files& f) {
         std::string header = "[a";
         // Together with the first part this makes 40,000 parts, far past the limit of 64. The
         // mistake has to come back as a message with its place.
         for (int i = 1; i < 40000; ++i) header += ".a";
         f["show.toml"] = bytes_of(header + "]\n");
       },
       R"(show\.toml:1:2: a dotted name of more than 64 parts; show\.toml's names have two, as in scroller\.path)"},
      {"dotted key of 40,000 parts",
       [](Files& f) {
         std::string key = "[show]\n# a.b.c\nx = \"a.b.c\"\n";
         for (int i = 0; i < 40000; ++i) key += "a.";
         f["show.toml"] = bytes_of(key + "b = 1\n");
       },
       R"(show\.toml:4:1: a dotted name of more than 64 parts; show\.toml's names have two, as in scroller\.path)"},
      {"lists nested past the parser's depth",
       [](Files& f) {
         // 300 brackets are past the limit of 256 on nesting; the pattern leaves the column open.
         f["show.toml"] = bytes_of("x = " + std::string(300, '[') + std::string(300, ']') + "\n");
       },
       R"(show\.toml:1:\d+: lists or tables nested more than 256 deep; show\.toml's nest two deep, as scroller\.path does)"},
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
      {"file named from the root",
       [](Files& f) { set_line(f, "picture", "picture = \"/dev/zero\""); },
       R"(show\.toml:\d+:11: files\.picture is "/dev/zero", a path from the root; a project names its files from its own folder, as "picture\.png" or "art/picture\.png")"},
      {"missing file", [](Files& f) { set_line(f, "picture", "picture = \"nope.png\""); },
       R"(nope\.png: cannot read: no such file)"},
      {"not a PNG", [](Files& f) { f["picture.png"] = bytes_of("GIF89a, not a PNG"); },
       R"(picture\.png: not a PNG file \(it does not start with the PNG signature\))"},
      {"damaged PNG", [](Files& f) { f["font.png"].resize(60); }, R"(font\.png: damaged PNG: .+)"},
      {"RGB PNG without a palette file",
       [](Files& f) {
         // Needed for this message: with palette.gpl present an RGB picture is matched by colour,
         // and the error would be the one of the next case.
         without_palette_file(f);
         f["picture.png"] = rgb_png(320, 200);
       },
       R"(picture\.png: an RGB PNG has no colour indices; name the palette in show\.toml .*)"},
      {"colour not in the palette", [](Files& f) { f["picture.png"] = rgb_png(320, 200); },
       R"(picture\.png: 64,000 pixels have colour #102030, which is not in the palette \(palette\.gpl\); the first at \[0, 0\] \(--nearest takes the nearest palette colour\))"},
      {"palette entry that is not three numbers",
       [](Files& f) { set_gpl_entry(f, 3, "12 x 3\t3: vga 0 0 0"); },
       R"(palette\.gpl:\d+:1: an entry is RED GREEN BLUE \(each 0 to 255\) and a name; found .*)"},
      {"palette file without entries",
       [](Files& f) { f["palette.gpl"] = bytes_of("GIMP Palette\nName: none\n"); },
       R"(palette\.gpl:2:1: has no entries; the show's palette has 256, in index order)"},
      {"not a palette file", [](Files& f) { f["palette.gpl"] = bytes_of("JASC-PAL\n"); },
       R"(palette\.gpl:1:1: not a GIMP palette: the first line must be "GIMP Palette")"},
      {"PNG of the wrong size",
       [](Files& f) {
         IndexedImage small{100, 50, std::vector<u8>(5000), {{0, 0, 0}}};
         f["font.png"] = write_indexed_png(small);
       },
       R"(font\.png: 100 × 50 pixels; the font sheet is 320 × 200)"},
      {"end screen of the wrong size",
       [](Files& f) {
         // Extract names endscreen.ans for this show, so the setting must point to the .bin file
         // first or its three bytes would not be read.
         set_line(f, "end_screen", "end_screen = \"endscreen.bin\"");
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

// The parameter is an index into bad_projects().
class ShowtoolProjectErrors : public testing::TestWithParam<std::size_t> {};

TEST_P(ShowtoolProjectErrors, NameTheFileThePlaceAndWhatIsWrong) {
  const BadProject& c = bad_projects()[GetParam()];
  // The offset for A makes sure that show.toml has a line for "A", which the case with a glyph key
  // of two bytes replaces.
  Files files = files_of(ShowBuilder().glyph_offset('A', 10).executable());
  c.change(files);
  try {
    build(files);
    FAIL() << c.name << ": no error";
  } catch (const std::exception& e) {
    // regex_match compares the whole message, so text added before or after the expected words
    // fails the case too.
    EXPECT_TRUE(std::regex_match(std::string(e.what()), std::regex(c.message)))
        << c.name << ": " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowtoolProjectErrors,
                         testing::Range<std::size_t>(0, bad_projects().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return test::test_name(bad_projects()[info.param].name);
                         });

}  // namespace
}  // namespace sp::showtool
