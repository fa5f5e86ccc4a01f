// A dev tool to look at a show: `show_frames SHOW.EXE OUTDIR [--keys LIST] FRAME...` plays the
// show headless and writes each named frame as OUTDIR/frame-NNNNN.png, the screen as a VGA
// monitor shows it (320 × 400 in mode 13h, 720 × 400 in text mode); when the show ends, the
// screen it leaves (the end screen and the exit text) goes to OUTDIR/end.png.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/png_image.h"
#include "run/key_list.h"
#include "run/session.h"
#include "screen/compose.h"

namespace {

using namespace sp;

class FrameWriter : public Host {
 public:
  FrameWriter(std::string dir, std::set<u32> frames)
      : dir_(std::move(dir)), frames_(std::move(frames)) {}
  void present(const Frame& frame, KeyPort&) override {
    if (!frames_.contains(frame.number)) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05u.png", frame.number);
    write(frame.video, name);
  }
  void end_run(const RunResult& result) override {
    if (result.exited()) write(result.screen.view(), "/end.png");
  }
  void write(const VideoState& video, const std::string& name) {
    compose_screen(video, screen_);
    const auto png = encode_png({screen_.width, screen_.height}, screen_.pixels);
    OutputFile out(dir_ + name);
    out.stream().write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    out.commit();
  }

 private:
  std::string dir_;
  std::set<u32> frames_;
  ComposedScreen screen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: show_frames SHOW.EXE OUTDIR [--keys LIST] FRAME...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "show_frames: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  std::string keys;
  std::set<u32> frames;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keys" && i + 1 < argc) {
      keys = argv[++i];
    } else {
      frames.insert(u32(std::strtoul(a.c_str(), nullptr, 10)));
    }
  }
  try {
    const ShowFile file = parse_show_file(bytes);
    SessionOptions options;
    options.keys = parse_key_list(keys);
    Session session(file, std::move(options));
    FrameWriter writer(argv[2], frames);
    session.add_host(&writer);
    const RunResult result = session.run();
    std::printf("%u frames, %s\n", result.frames,
                result.end == RunResult::End::kProgramExit ? "the show ended" : "stopped");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show_frames: %s\n", e.what());
    return 1;
  }
  return 0;
}
