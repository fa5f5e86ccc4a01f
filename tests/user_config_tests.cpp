/*
 * Tests how a TOML configuration file fills in the window options that the command line leaves
 * open, and where that file is looked for. Most tests go through configure, which writes the text
 * to a scratch file, parses the arguments and then applies the file. They check both the resulting
 * options and the warnings, whose line numbers must point into the text. The last test sets
 * environment variables and asks only for the path.
 */
#include "cli/user_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/window/window_options.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

// The window's options as showplayer's command line has them, parsed from `args`, then the
// configuration file applied.
struct Configured {
  WindowOptions options;
  std::vector<std::string> warnings;
};

Configured configure(const std::string& file_text, std::vector<std::string> args = {}) {
  test::ScratchDir dir("user-config");
  const std::filesystem::path path = dir / "showplayer.toml";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before apply_user_config reads it.
  std::ofstream(path) << file_text;
  CLI::App app;
  Configured result;
  add_window_options(app, result.options);
  // argv[0] is the program's name, not an option. It goes in before the pointers are collected,
  // since an insertion could move the strings.
  args.insert(args.begin(), "showplayer");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
  // The file comes after the parse, when the app knows which options the command line has set:
  // here --rate show must beat rate = "host".
  result.warnings = apply_user_config(app, path);
  // Cuts off the scratch directory's path, which changes from run to run.
  for (auto& w : result.warnings) w = w.substr(path.string().size());  // ":LINE: ..."
  return result;
}

TEST(UserConfig, SetsTheDefaultsTheCommandLineLeaves) {
  const auto c = configure(
      "aspect = \"square\"\ninteger_scale = true\nrate = \"host\"\n"
      "blink = true\nfullscreen = false\nend_screen = \"none\"\n",
      {"--rate", "show"});
  // The message after << is evaluated only on failure, when there is a first warning to show.
  EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
  EXPECT_EQ(c.options.aspect, Aspect::kSquare);
  EXPECT_TRUE(c.options.integer_scale);
  EXPECT_TRUE(c.options.blink);
  EXPECT_FALSE(c.options.fullscreen);
  EXPECT_EQ(c.options.end_screen, EndScreen::kNone);
  EXPECT_EQ(c.options.rate, Rate::kShow);  // the command line overrides the file
}

TEST(UserConfig, WarnsWithTheLineAndKeepsTheRest) {
  const auto c = configure(
      "# mine\naspect = \"wide\"\nspeed = 2\ninteger_scale = \"yes\"\n"
      "blink = true\n");
  ASSERT_EQ(c.warnings.size(), 3u);
  EXPECT_EQ(c.warnings[0].rfind(":2: aspect = wide: ", 0), 0u) << c.warnings[0];
  EXPECT_NE(c.warnings[0].find("4:3 or square"), std::string::npos) << c.warnings[0];
  EXPECT_EQ(c.warnings[1].rfind(":3: 'speed' is not a setting", 0), 0u) << c.warnings[1];
  EXPECT_EQ(c.warnings[2], ":4: integer_scale takes true or false");
  EXPECT_EQ(c.options.aspect, Aspect::k4by3);  // the bad value left the default
  EXPECT_TRUE(c.options.blink);
}

TEST(UserConfig, AFileThatIsNotTomlIsIgnoredWithItsLine) {
  const auto c = configure("aspect = \"square\"\n[broken\n");
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0].rfind(":2: ", 0), 0u) << c.warnings[0];
  // The good first line is not applied either: a syntax error drops the whole file.
  EXPECT_EQ(c.options.aspect, Aspect::k4by3);
}

TEST(UserConfig, PathFollowsXdg) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv. The pointer itself later only
  // tells an unset variable from an empty one.
  const std::string saved = saved_xdg ? saved_xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(user_config_path(), std::filesystem::path("/tmp/xdg/showplayer/showplayer.toml"));
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(user_config_path(),
            std::filesystem::path("/home/u/.config/showplayer/showplayer.toml"));
  if (saved_xdg) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace sp
