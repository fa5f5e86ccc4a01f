// The quantiser and a project's picture made with it: few colours kept exactly, kept and animated
// entries left alone, the same result on every build, a bounded error on a gradient; then a
// project built with the picture it made, with and without palette.gpl, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "authoring/project_build.h"
#include "authoring/project_picture.h"
#include "authoring/quantise.h"
#include "builtin/example_projects.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "tools/showtool/png_io.h"
#include "util/crc32.h"

namespace sp::authoring {
namespace {

using Rgb = std::array<u8, 3>;

std::vector<u8> grey_palette() {
  std::vector<u8> palette(768);
  for (std::size_t i = 0; i < 768; ++i) palette[i] = u8((i / 3) % 64);
  return palette;
}

Rgb vga_of(const Rgb& c) {
  return {png_to_dac(c[0]), png_to_dac(c[1]), png_to_dac(c[2])};
}

Rgb entry(const std::vector<u8>& palette, u8 i) {
  return {palette[3 * std::size_t(i)], palette[3 * std::size_t(i) + 1],
          palette[3 * std::size_t(i) + 2]};
}

// A 320 × 200 picture with a colour for each pixel (x, y).
template <class Colour>
std::vector<Rgb> picture_of(Colour colour) {
  std::vector<Rgb> rgb;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) rgb.push_back(colour(x, y));
  }
  return rgb;
}

// Red and green run across and down, blue in bands: 4,096 colours of 6 bits and more.
std::vector<Rgb> gradient() {
  return picture_of([](int x, int y) {
    return Rgb{u8(x * 255 / 319), u8(y * 255 / 199), u8((x / 40) * 36)};
  });
}

KeptEntries keeping(int first, int end, bool animated) {
  KeptEntries keep;
  for (int i = first; i < end; ++i) {
    keep.kept.set(std::size_t(i));
    if (animated) keep.animated.set(std::size_t(i));
  }
  return keep;
}

TEST(Quantise, APictureOfFewColoursKeepsEachExactly) {
  struct Case {
    const char* name;
    std::vector<Rgb> picture;
    KeptEntries keep;
  };
  const std::vector<Case> cases = {
      {"five colours in stripes",
       picture_of([](int x, int) {
         static const Rgb colours[] = {
             {0, 0, 0}, {255, 0, 0}, {12, 200, 77}, {255, 255, 255}, {90, 90, 250}};
         return colours[x % 5];
       }),
       {}},
      {"256 colours with nothing kept",
       picture_of([](int x, int y) {
         return Rgb{u8((x % 16) * 16), u8((y % 16) * 16), 40};
       }),
       {}},
      {"240 colours beside 16 animated entries", picture_of([](int x, int y) {
         return Rgb{u8((x % 16) * 16), u8((y % 15) * 17), 200};
       }),
       keeping(100, 116, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuantisedPicture q = quantise(c.picture, grey_palette(), c.keep);
    EXPECT_TRUE(q.exact);
    ASSERT_EQ(q.pixels.size(), c.picture.size());
    for (std::size_t p = 0; p < c.picture.size(); ++p) {
      ASSERT_EQ(entry(q.palette, q.pixels[p]), vga_of(c.picture[p])) << "pixel " << p;
    }
  }
}

TEST(Quantise, KeptEntriesStayAndNoPixelTakesAnAnimatedOne) {
  std::vector<u8> palette = grey_palette();
  // Entry 80 shows the gradient's first colour exactly; it cycles, so no pixel may take it.
  palette[240] = palette[241] = palette[242] = 0;
  KeptEntries keep = keeping(80, 112, true);
  for (int i = 200; i < 217; ++i) keep.kept.set(std::size_t(i));  // a font's colours
  const auto picture = gradient();
  const QuantisedPicture q = quantise(picture, palette, keep);
  EXPECT_FALSE(q.exact);
  for (int i = 0; i < 256; ++i) {
    if (keep.kept[std::size_t(i)]) {
      EXPECT_EQ(entry(q.palette, u8(i)), entry(palette, u8(i))) << "entry " << i;
    }
  }
  EXPECT_EQ(
      std::count_if(q.pixels.begin(), q.pixels.end(), [](u8 i) { return i >= 80 && i < 112; }), 0);
  EXPECT_EQ(q.colours_made, 256 - 32 - 17);
  // A kept entry that is not animated is taken where it is the nearest: grey 20 at entry 212.
  const auto grey = picture_of([](int, int) { return Rgb{81, 81, 81}; });
  const QuantisedPicture g = quantise(grey, palette, keep);
  EXPECT_EQ(g.pixels[0], 212);
  EXPECT_EQ(g.colours_made, 0);

  EXPECT_THROW(quantise(grey, palette, keeping(0, 256, true)), std::invalid_argument);
}

TEST(Quantise, TheSamePictureGivesTheSamePaletteAndIndicesOnEveryBuild) {
  const auto picture = gradient();
  const KeptEntries keep = keeping(32, 64, true);
  const QuantisedPicture a = quantise(picture, grey_palette(), keep);
  const QuantisedPicture b = quantise(picture, grey_palette(), keep);
  EXPECT_EQ(a.palette, b.palette);
  EXPECT_EQ(a.pixels, b.pixels);
  // Whole numbers only: every build and host (the browser's too) gives these bytes.
  EXPECT_EQ(crc32(a.palette), 0x8FF83953u) << "palette";
  EXPECT_EQ(crc32(a.pixels), 0xA979AD99u) << "pixels";
}

TEST(Quantise, AGradientIsKeptCloseToItsColours) {
  const auto picture = gradient();
  const QuantisedPicture q = quantise(picture, grey_palette(), keeping(0, 1, false));
  long worst = 0;
  long sum = 0;
  for (std::size_t p = 0; p < picture.size(); ++p) {
    const Rgb want = vga_of(picture[p]);
    const Rgb have = entry(q.palette, q.pixels[p]);
    for (int c = 0; c < 3; ++c) {
      const long d = long(want[std::size_t(c)]) - have[std::size_t(c)];
      worst = std::max(worst, std::abs(d));
      sum += d * d;
    }
  }
  const double mean_square = double(sum) / double(3 * picture.size());
  // 4,096 colours in 255 entries: a few VGA steps at worst, about one on average.
  EXPECT_LE(worst, 4);
  EXPECT_LE(mean_square, 1.25);
}

// --- a project's picture

using Files = std::map<std::string, std::vector<u8>>;

ProjectReader reader_of(const Files& files) {
  return [&files](const std::string& name, std::size_t, const char*) {
    const auto found = files.find(name);
    if (found == files.end()) throw ProjectFileUnreadable(name + ": cannot read: no such file");
    return found->second;
  };
}

Files example(const std::string& name) {
  for (const ExampleProject& project : example_projects()) {
    if (project.name != name) continue;
    Files files;
    for (const ExampleFile& f : project.files) files[f.name].assign(f.bytes.begin(), f.bytes.end());
    return files;
  }
  throw std::runtime_error("no example " + name);
}

PngPicture rgb_picture(const std::vector<Rgb>& rgb, int width = 320, int height = 200) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.rgb = rgb;
  return p;
}

std::vector<u8> built(const Files& files) {
  const ProjectBuild b = build_show(reader_of(files), showtool::libpng_codec(), nullptr, {});
  std::string messages;
  for (const auto& m : b.messages) messages += m.line + "\n";
  EXPECT_FALSE(b.warned || b.fails_check) << messages;
  EXPECT_FALSE(b.executable.empty()) << messages;
  return b.executable.empty() ? std::vector<u8>{} : parse_show_file(b.executable).image;
}

std::vector<u8> part(const std::vector<u8>& image, std::size_t at, std::size_t size) {
  return {image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + size)};
}

TEST(ProjectPicture, TheDemoKeepsItsCyclesCopiesAndGlyphColours) {
  Files files = example("demo");
  const auto before = built(files);
  const ProjectPicture made = make_project_picture(reader_of(files), showtool::libpng_codec(),
                                                   rgb_picture(gradient()), "photo.png", "");
  ASSERT_EQ(made.files.files.size(), 1u);
  EXPECT_EQ(made.files.files[0].first, "picture.png");
  EXPECT_EQ(made.summary.rfind("picture.png: ", 0), 0u) << made.summary;
  EXPECT_NE(made.summary.find("48 to 55, 64 to 71, 80 to 95, 112 to 191 and 200 to 215 (cycled by "
                              "the script)"),
            std::string::npos)
      << made.summary;
  for (auto& [name, bytes] : made.files.files) files[name] = bytes;
  const auto after = built(files);

  const auto palette = [](const std::vector<u8>& image) {
    return part(image, image::kPicturePalette, kPaletteSize);
  };
  const auto& kept = made.colours;
  for (std::size_t i = 0; i < 256; ++i) {
    const bool cycled = (i >= 48 && i < 56) || (i >= 64 && i < 72) || (i >= 80 && i < 96) ||
                        (i >= 112 && i < 192) || (i >= 200 && i < 216);
    const bool copied = (i >= 64 && i < 112) || (i >= 200 && i < 233);
    if (cycled || copied || i == 0) {
      EXPECT_EQ(part(palette(after), 3 * i, 3), part(palette(before), 3 * i, 3)) << "entry " << i;
    }
    if (cycled) {  // the copies' destinations are cycled too: no pixel takes them
      EXPECT_EQ(std::count(kept.pixels.begin(), kept.pixels.end(), u8(i)), 0) << "entry " << i;
    }
  }
  EXPECT_EQ(part(after, image::kPicture, kPictureSize), kept.pixels);
  EXPECT_EQ(palette(after), kept.palette);
  // The rest of the show is the demo's.
  EXPECT_TRUE(part(after, 0, image::kPicturePalette) == part(before, 0, image::kPicturePalette));
}

TEST(ProjectPicture, AProjectWithPaletteGplGetsBothAndBuildsToThem) {
  // The demo taken apart, as showtool extract writes it: show.toml names palette.gpl.
  const Files demo = example("demo");
  const ProjectBuild b = build_show(reader_of(demo), showtool::libpng_codec(), nullptr, {});
  Files files;
  for (auto& [name, bytes] :
       extract_project(parse_show_file(b.executable), showtool::libpng_codec()).files) {
    files[name] = bytes;
  }
  ASSERT_TRUE(files.count("palette.gpl"));
  const auto photo = picture_of([](int x, int y) {
    return Rgb{u8((x * y) % 256), u8((x + 2 * y) % 256), u8((3 * x + y) % 256)};
  });
  const ProjectPicture made = make_project_picture(reader_of(files), showtool::libpng_codec(),
                                                   rgb_picture(photo), "photo.png", "");
  ASSERT_EQ(made.files.files.size(), 2u);
  EXPECT_EQ(made.files.files[1].first, "palette.gpl");
  for (auto& [name, bytes] : made.files.files) files[name] = bytes;
  const auto after = built(files);
  EXPECT_EQ(part(after, image::kPicture, kPictureSize), made.colours.pixels);
  EXPECT_EQ(part(after, image::kPicturePalette, kPaletteSize), made.colours.palette);
}

TEST(ProjectPicture, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* name;
    std::function<void(Files&)> change;
    PngPicture picture;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a picture of another size", [](Files&) {}, rgb_picture(std::vector<Rgb>(100 * 50), 100, 50),
       "photo.png: 100 × 50 pixels; the picture is 320 × 200 (scale it to that size first)"},
      {"a project that does not build",
       [](Files& f) {
         f["show.toml"] = {'[', 'x', ']', '\n'};
       },
       rgb_picture(gradient()), "mine/show.toml:1:2: unknown table [x]"},
      {"a palette file that replaces the made palette",
       [](Files& f) {
         std::string toml(f["show.toml"].begin(), f["show.toml"].end());
         toml.replace(toml.find("[files]\n"), 8, "[files]\npicture_palette = \"p.bin\"\n");
         f["show.toml"].assign(toml.begin(), toml.end());
       },
       rgb_picture(gradient()),
       "mine/show.toml: [files] names a picture_palette, which replaces the palette made for the "
       "picture; take that key out first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = example("tiles");
    c.change(files);
    try {
      make_project_picture(reader_of(files), showtool::libpng_codec(), c.picture, "photo.png",
                           "mine/");
      ADD_FAILURE() << "no refusal";
    } catch (const ProjectError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace sp::authoring
