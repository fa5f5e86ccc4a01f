// The authoring library's build of a project in memory: the files from a map, the PNGs through a
// codec of the caller's, every message at its place in the project's own file names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "authoring/project_build.h"
#include "authoring/show_project.h"
#include "show/builder.h"
#include "show/show_file.h"
#include "tools/showtool/png_io.h"

namespace sp::authoring {
namespace {

using Files = std::map<std::string, std::vector<u8>>;

// A codec that counts what the library asks of it and hands the work to libpng.
class CountingCodec final : public PngCodec {
 public:
  PngPicture read(std::span<const u8> bytes, const std::string& name) const override {
    ++reads;
    return showtool::libpng_codec().read(bytes, name);
  }
  std::vector<u8> write_indexed(const IndexedImage& image) const override {
    ++writes;
    return showtool::libpng_codec().write_indexed(image);
  }
  std::vector<u8> write_rgb(int width, int height, std::span<const u32> pixels) const override {
    ++writes;
    return showtool::libpng_codec().write_rgb(width, height, pixels);
  }
  mutable int reads = 0;
  mutable int writes = 0;
};

ProjectReader reader_of(const Files& files) {
  return [&files](const std::string& name, std::size_t, const char*) {
    const auto it = files.find(name);
    if (it == files.end()) throw ProjectFileUnreadable(name + ": cannot read: no such file");
    return it->second;
  };
}

Files files_of(const std::vector<u8>& executable, const PngCodec& png) {
  Files files;
  for (auto& [name, bytes] : extract_project(parse_show_file(executable), png).files) {
    files[name] = bytes;
  }
  return files;
}

TEST(ProjectBuild, AProjectInMemoryBuildsBackToItsShowThroughTheCallersCodec) {
  const auto exe = ShowBuilder().executable();
  CountingCodec codec;
  const Files files = files_of(exe, codec);
  EXPECT_EQ(codec.writes, 3);  // picture.png, font.png, endscreen.png
  const ProjectBuild built = build_show(reader_of(files), codec, nullptr, {});
  EXPECT_EQ(codec.reads, 2);  // picture.png, font.png
  EXPECT_EQ(built.executable, exe);
  EXPECT_FALSE(built.fails_check);
  EXPECT_EQ(built.inputs.front(), kProjectFile);
}

TEST(ProjectBuild, MessagesNameTheProjectsOwnFilesAfterTheFolderGiven) {
  Files files = files_of(ShowBuilder().executable(), showtool::libpng_codec());
  const std::string script = "{cycle 1 2 0}A{restart}\n";
  files["script.txt"].assign(script.begin(), script.end());
  ProjectBuildOptions options;
  options.label = "OUT.EXE";
  const ProjectBuild bare =
      build_show(reader_of(files), showtool::libpng_codec(), nullptr, options);
  ASSERT_FALSE(bare.messages.empty());
  EXPECT_EQ(bare.messages[0].line.rfind("script.txt:1:1: this {cycle} is not removed", 0), 0u)
      << bare.messages[0].line;
  files.erase("picture.png");
  options.folder = "mine/";
  const ProjectBuild missing =
      build_show(reader_of(files), showtool::libpng_codec(), nullptr, options);
  EXPECT_TRUE(missing.executable.empty());
  EXPECT_TRUE(missing.unreadable);
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0].line, "mine/picture.png: cannot read: no such file");
}

}  // namespace
}  // namespace sp::authoring
