// showtool picture: a photo made the picture of a new project, which then builds without a word
// and plays the photo's colours; what it refuses, and that a refusal writes nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "authoring/show_project.h"
#include "builtin/example_projects.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "support/scratch_dir.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/new_command.h"
#include "tools/showtool/picture_command.h"
#include "tools/showtool/png_io.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

// A 320 × 200 RGB PNG of many colours.
std::vector<u8> photo(int width = 320, int height = 200) {
  // Pixels go in row by row from the top left, each packed as 0xRRGGBB for write_rgb.
  std::vector<u32> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The divisors fit the default size: x = 319 gives red 255 and y = 199 gives green 255. Blue
      // needs the mask, since x alone passes 255.
      pixels.push_back(u32((x * 255 / 319) << 16 | (y * 255 / 199) << 8 | ((x ^ y) & 0xFF)));
    }
  }
  return libpng_codec().write_rgb(width, height, pixels);
}

// Runs refusal, forced replacement and build on one project, in that order, because each step
// checks what the one before it left behind.
TEST(PictureCommand, APhotoBecomesTheProjectsPictureAndBuildsWithoutAWord) {
  test::ScratchDir scratch("picture");
  const fs::path dir = scratch / "mine";
  std::ostringstream out, err;
  ASSERT_EQ(new_command(dir, "tiles", false, example_projects(), out, err), 0) << err.str();
  const fs::path image = scratch.write("photo.png", photo());
  // Kept so that the refused call below can be shown to leave the picture's bytes as they were.
  const auto original = test::read_bytes(dir / "picture.png");

  // The project has a picture: it is replaced only with --force.
  EXPECT_EQ(picture_command(image, dir, false, out, err), 1);
  EXPECT_NE(err.str().find(dir.string() + " has " + (dir / "picture.png").string() +
                           "; --into replaces them only with --force"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(test::read_bytes(dir / "picture.png"), original);

  // Both streams still hold text from the calls above; the prefix check on `out` and the empty
  // check on `err` need them cleared.
  out.str("");
  err.str("");
  ASSERT_EQ(picture_command(image, dir, true, out, err), 0) << err.str();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.str().rfind((dir / "picture.png").string() + ": ", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("96 to 111 (cycled by the script)"), std::string::npos) << out.str();
  EXPECT_EQ(err.str(), "");

  ASSERT_EQ(build_command(dir, scratch / "mine.exe", {}, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "") << "no warning";
  const auto built = parse_show_file(test::read_bytes(scratch / "mine.exe")).image;
  const PngPicture png = read_png_picture(test::read_bytes(dir / "picture.png"), "picture.png");
  // The comparisons below treat pixels as palette indices, so an unindexed PNG stops the test
  // here.
  ASSERT_TRUE(png.indexed);
  EXPECT_TRUE(std::equal(png.image.pixels.begin(), png.image.pixels.end(),
                         built.begin() + std::ptrdiff_t(image::kPicture)));
  // The range is half open: 96 to 111 count, 112 does not. The script cycles these 16 colours, so
  // a photo pixel using one would change colour during the show.
  EXPECT_EQ(std::count_if(png.image.pixels.begin(), png.image.pixels.end(),
                          [](u8 i) { return i >= 96 && i < 112; }),
            0)
      << "no pixel in the cycle's range";
}

TEST(PictureCommand, RefusalsSayWhatIsWrongAndWriteNothing) {
  test::ScratchDir scratch("picture");
  const fs::path dir = scratch / "mine";
  std::ostringstream out, err;
  ASSERT_EQ(new_command(dir, "straight", false, example_projects(), out, err), 0) << err.str();
  // Taken once, before the loop: every case is checked against the same names and picture bytes.
  const auto files_before = test::names_in(dir);
  const auto picture_before = test::read_bytes(dir / "picture.png");
  struct Case {
    const char* name;
    fs::path image;
    fs::path into;
    int status;
    std::string message;
  };
  // The input files are written to the scratch folder while this list is built, outside the
  // project. Status 3 is for an image that was found but cannot be used, 1 for a file that cannot
  // be read, and 2 for naming the project's own picture as the source.
  const std::vector<Case> cases = {
      {"a file that is no PNG", scratch.write("photo.png", std::vector<u8>{'G', 'I', 'F'}), dir, 3,
       (scratch / "photo.png").string() + ": "},
      {"a picture of another size", scratch.write("big.png", photo(640, 400)), dir, 3,
       (scratch / "big.png").string() + ": 640 × 400 pixels; the picture is 320 × 200"},
      {"a file that is not there", scratch / "missing.png", dir, 1,
       (scratch / "missing.png").string() + ": cannot read: "},
      {"a folder with no project", scratch.write("ok.png", photo()), scratch / "none", 1,
       (scratch / "none" / "show.toml").string() + ": cannot read: "},
      {"the project's own picture", dir / "picture.png", dir, 2,
       "showtool picture: " + (dir / "picture.png").string() +
           " is the project's picture.png, which this command replaces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    err.str("");
    // Force is on, so the existing picture cannot be the reason for a refusal.
    EXPECT_EQ(picture_command(c.image, c.into, true, out, err), c.status);
    EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
    // The names show a file added or removed; the bytes below show a picture overwritten under the
    // same name.
    EXPECT_EQ(test::names_in(dir), files_before);
    EXPECT_EQ(test::read_bytes(dir / "picture.png"), picture_before);
  }
}

}  // namespace
}  // namespace sp::showtool
