// showtool new: each example as a project folder that builds to the example's own show, and a
// folder that holds anything is left alone without --force.
#include <gtest/gtest.h>

#include <sstream>

#include "builtin/example_projects.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "support/scratch_dir.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/new_command.h"

namespace sp::showtool {
namespace {

namespace fs = std::filesystem;

std::vector<u8> example_show(const std::string& name) {
  return test::read_bytes(fs::path(EXAMPLES_BUILD_DIR) / (name + ".exe"));
}

u16 data16(const std::vector<u8>& image, u16 offset) {
  return u16(image[image::kDataArea + offset] | image[image::kDataArea + offset + 1] << 8);
}

TEST(NewCommand, EachExampleBuildsToItsOwnShow) {
  ASSERT_EQ(example_projects().size(), std::size(kExampleKinds));
  for (const ExampleKind& kind : kExampleKinds) {
    test::ScratchDir scratch("new");
    std::ostringstream out, err;
    const fs::path dir = scratch / "mine";
    ASSERT_EQ(new_command(dir, kind.name, false, example_projects(), out, err), 0) << err.str();
    EXPECT_EQ(test::names_in(dir),
              (std::vector<std::string>{"endscreen.ans", "font.png", "picture.png", "script.txt",
                                        "show.toml"}))
        << kind.name;
    const auto toml = test::read_bytes(dir / "show.toml");
    const std::string text(toml.begin(), toml.end());
    EXPECT_EQ(text.rfind("# A show that `showtool new --from " + std::string(kind.name), 0), 0u);
    EXPECT_NE(text.find("showtool build " + dir.string() + " -o SHOW.EXE"), std::string::npos);
    EXPECT_EQ(text.find("@"), std::string::npos) << "no placeholder of the build is left";
    EXPECT_EQ(text.find("build/examples"), std::string::npos) << kind.name;

    ASSERT_EQ(build_command(dir, scratch / "mine.exe", {}, out, err), 0) << err.str();
    const auto built = test::read_bytes(scratch / "mine.exe");
    EXPECT_TRUE(built == example_show(kind.name)) << kind.name;
    EXPECT_EQ(err.str(), "") << kind.name << ": no warning";

    // What a new show looks like: its exit text starts below the end screen, its font is drawn.
    const auto image = parse_show_file(built).image;
    EXPECT_EQ(image[image::kDataArea + field::kExitText], 0x0A) << kind.name;
    const auto sheet = image.begin() + std::ptrdiff_t(image::kFontSheet);
    EXPECT_GT(std::count_if(sheet, sheet + kFontSheetSize, [](u8 v) { return v != 0; }), 1000)
        << kind.name;
  }
  // The demo's scroller runs the screen's full width.
  const auto demo = parse_show_file(example_show("demo")).image;
  EXPECT_EQ(data16(demo, field::kScrollerWidth), 320);
}

TEST(NewCommand, AFolderThatHoldsAnythingIsLeftAloneWithoutForce) {
  test::ScratchDir scratch("new");
  std::ostringstream out, err;
  const fs::path dir = scratch / "mine";
  ASSERT_EQ(new_command(dir, "demo", false, example_projects(), out, err), 0);
  scratch.write("mine/script.txt", std::vector<u8>{'m', 'y'});
  scratch.write("mine/notes.txt", std::vector<u8>{'n'});
  EXPECT_EQ(new_command(dir, "tiles", false, example_projects(), out, err), 1);
  EXPECT_NE(err.str().find("is not empty; new writes only into an empty or new folder (--force"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(test::read_bytes(dir / "script.txt"), (std::vector<u8>{'m', 'y'}));

  // --force replaces the project's files and leaves the rest.
  ASSERT_EQ(new_command(dir, "tiles", true, example_projects(), out, err), 0) << err.str();
  EXPECT_NE(test::read_bytes(dir / "script.txt"), (std::vector<u8>{'m', 'y'}));
  EXPECT_EQ(test::read_bytes(dir / "notes.txt"), (std::vector<u8>{'n'}));

  // A file where the folder would be, and an example that does not exist.
  scratch.write("file", std::vector<u8>{'x'});
  err.str("");
  EXPECT_EQ(new_command(scratch / "file", "demo", true, example_projects(), out, err), 1);
  EXPECT_NE(err.str().find("is not a folder"), std::string::npos) << err.str();
  err.str("");
  EXPECT_EQ(new_command(scratch / "other", "plasma", false, example_projects(), out, err), 2);
  EXPECT_NE(err.str().find("new --from plasma: no such example; the examples are demo, tiles, "
                           "slides, straight"),
            std::string::npos)
      << err.str();
  EXPECT_FALSE(fs::exists(scratch / "other"));
}

}  // namespace
}  // namespace sp::showtool
