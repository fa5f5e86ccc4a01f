// Recording: the GIF and PNG outputs decoded and compared with the composed frames, the y4m
// frame count and size, a video through ffmpeg, the key list of --save-keys, the progress bar,
// and the errors, which leave no file behind.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "files/png_image.h"
#include "host/headless/progress.h"
#include "host/record/gif_writer.h"
#include "host/record/recorder.h"
#include "host/record/recording_host.h"
#include "host/record/video_pipe.h"
#include "run/key_recorder.h"
#include "run/session.h"
#include "screen/compose.h"
#include "screen/scale.h"
#include "show/builder.h"
#include "show/validate.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// A show that changes every frame in every way a recording must follow: a lead-in fade of the
// text screen, a slide up (split screen), palette cycling, a scroller, a closing fade and the end
// screen.
std::vector<u8> changing_show() {
  ShowBuilder show;
  show.effects(2, 4, 2).slide_steps(16, 16).fade_steps(16, 16);
  std::vector<u8> palette(768, 0);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<u8>(i % 64);
    palette[i * 3 + 1] = static_cast<u8>((i * 3) % 64);
    palette[i * 3 + 2] = static_cast<u8>(63 - i % 64);
  }
  show.picture_palette(palette);
  std::vector<u8> picture(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) picture[y * 320 + x] = static_cast<u8>(y < 100 ? x / 5 : 64 + y);
  }
  show.picture(picture);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) show.font_pixel(x, y, (x + y) % 3 ? 255 : 0);
  }
  show.glyph_offset('A', 0);
  std::vector<u16> columns;
  for (u16 x = 0; x < 320; ++x) columns.push_back(static_cast<u16>(150 * 320 + x));
  show.path(columns);
  std::vector<u8> script = {0xFA, 0, 64, 0};  // CYCLE_ADD 0..63, every frame
  for (int i = 0; i < 8; ++i) script.push_back('A');
  script.push_back(0xFB);  // CYCLE_RESTORE
  script.push_back(0xE7);  // RESTART
  show.script(script);
  show.exit_text("bye\r\n$");
  return show.executable();
}

// The display state of every frame, kept to compose the expected pictures afterwards.
struct Frames : Host {
  std::vector<VideoSnapshot> frames;
  void present(const Frame& frame, KeyPort&) override { frames.emplace_back(frame.video); }
  ComposedScreen composed(std::size_t i) const {
    ComposedScreen out;
    compose_screen(frames.at(i).view(), out);
    return out;
  }
};

// Plays the show with a recorder as a host, as a headless recording does.
Frames record_run(const RecordSettings& settings, const std::string& keys, u32 frames,
                  const std::vector<u8>& show = changing_show()) {
  const ShowFile file = parse_show_file(show);
  SessionOptions options;
  options.frame_limit = frames;
  options.keys = parse_key_list(keys);
  Session session(file, std::move(options));
  Frames seen;
  auto recorder = open_recorder(settings);
  session.add_host(&seen);
  session.add_host(recorder.get());
  session.run();
  recorder->finish();
  return seen;
}

using TempDir = test::ScratchDir;
using test::read_bytes;

RecordSettings settings_for(const fs::path& path, Aspect aspect = Aspect::k4by3, int scale = 1) {
  RecordSettings s;
  s.path = path;
  s.aspect = aspect;
  s.scale = scale;
  return s;
}

// --- GIF

struct GifFrame {
  std::vector<u32> canvas;  // after this frame, 0xFFRRGGBB
  int delay = 0;
  Rect rect;                   // the pixels it writes
  int transparent_pixels = 0;  // of them, those that leave the pixel as it was
};

struct DecodedGif {
  Size size;
  std::vector<GifFrame> frames;
  bool loops = false;
};

int read_from_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<std::pair<const std::vector<u8>*, std::size_t>*>(gif->UserData);
  const int n = static_cast<int>(std::min<std::size_t>(length, in->first->size() - in->second));
  std::copy_n(in->first->data() + in->second, n, out);
  in->second += n;
  return n;
}

DecodedGif decode_gif(const fs::path& path) {
  const std::vector<u8> bytes = read_bytes(path);
  std::pair<const std::vector<u8>*, std::size_t> input{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, read_from_bytes, &error);
  if (gif == nullptr) throw std::runtime_error(GifErrorString(error));
  const bool slurped = DGifSlurp(gif) == GIF_OK;
  DecodedGif out;
  out.size = {gif->SWidth, gif->SHeight};
  std::vector<u32> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; slurped && i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const auto& d = image.ImageDesc;
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    int transparent = 0;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) {  // leaves the pixel as it was
          ++transparent;
          continue;
        }
        EXPECT_LT(index, map->ColorCount) << "frame " << i;
        const GifColorType c = map->Colors[index];
        canvas[(d.Top + y) * gif->SWidth + d.Left + x] =
            0xFF000000u | u32(c.Red) << 16 | u32(c.Green) << 8 | c.Blue;
      }
    }
    out.frames.push_back(
        {canvas, control.DelayTime, {d.Left, d.Top, d.Width, d.Height}, transparent});
  }
  // The loop extension stands before the first image; giflib keeps it with that image.
  for (int i = 0; slurped && gif->ImageCount > 0 && i < gif->SavedImages[0].ExtensionBlockCount;
       ++i) {
    const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[i];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
      out.loops = true;
    }
  }
  int ignored = 0;
  DGifCloseFile(gif, &ignored);
  if (!slurped) throw std::runtime_error("the GIF does not decode");
  return out;
}

// The composed frame scaled by nearest neighbour into the canvas (a GIF keeps DAC colours).
std::vector<u32> nearest_canvas(const ComposedScreen& screen, const std::array<u8, 768>& dac,
                                Aspect aspect, Size canvas) {
  const Rect r = picture_rect(aspect, screen.width, canvas);
  const auto xs = nearest_positions(screen.width, r.width);
  const auto ys = nearest_positions(screen.height, r.height);
  u32 darkest = dac_colour(dac, 0);
  auto light = [](u32 c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
  for (int i = 1; i < 256; ++i) {
    if (light(dac_colour(dac, u8(i))) < light(darkest)) darkest = dac_colour(dac, u8(i));
  }
  std::vector<u32> out(static_cast<std::size_t>(canvas.width) * canvas.height, darkest);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      out[(r.y + y) * canvas.width + r.x + x] = screen.pixels[ys[y] * screen.width + xs[x]];
    }
  }
  return out;
}

// Hundredths from the start to frame f at 70.086 Hz, rounded.
int hundredths(u32 f) {
  return static_cast<int>(std::lround(f * 100.0 / 70.086));
}

// Where frame f starts in the GIF: the show's time at half rate, 2 hundredths a frame at full.
int gif_start(u32 f, GifRate rate) {
  return rate == GifRate::kFull ? 2 * int(f) : hundredths(f);
}

void expect_gif_shows_the_frames(const fs::path& path, const Frames& seen, GifRate rate,
                                 Aspect aspect, int scale) {
  const DecodedGif gif = decode_gif(path);
  const Size canvas = canvas_size(aspect, scale);
  const u32 step = rate == GifRate::kHalf ? 2 : 1;
  ASSERT_EQ(gif.size, canvas);
  EXPECT_TRUE(gif.loops);
  ASSERT_FALSE(gif.frames.empty());
  // The GIF frame on show at each kept frame's time must be that frame, pixel for pixel.
  std::vector<int> starts;
  int total = 0;
  for (const auto& f : gif.frames) {
    starts.push_back(total);
    // Browsers and ffmpeg play a delay of 0 or 1 hundredth as 10.
    EXPECT_GE(f.delay, 2) << "a delay that viewers slow down";
    total += f.delay;
  }
  const u32 frames = static_cast<u32>(seen.frames.size());
  // The delays add up to the run's length; the last frame's may be lengthened to 2 hundredths.
  EXPECT_GE(total, gif_start(frames, rate));
  EXPECT_LE(total, gif_start(frames, rate) + 1);
  for (u32 f = 0; f < frames; f += step) {
    const int t = gif_start(f, rate);
    const auto at = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin() - 1;
    const auto want = nearest_canvas(seen.composed(f), seen.frames[f].dac, aspect, canvas);
    const auto& got = gif.frames[at].canvas;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << "frame " << f << " pixel " << i % canvas.width << ","
                                 << i / canvas.width;
    }
  }
}

TEST(RecordGif, HalfRateShowsEverySecondFrameWithDelaysThatKeepTheSpeed) {
  TempDir dir;
  const auto path = dir / "show.gif";
  const Frames seen = record_run(settings_for(path), "150:esc", 600);
  ASSERT_GT(seen.frames.size(), 200u);
  expect_gif_shows_the_frames(path, seen, GifRate::kHalf, Aspect::k4by3, 1);
  const DecodedGif gif = decode_gif(path);
  int threes = 0;
  for (const auto& f : gif.frames) threes += f.delay == 3;
  EXPECT_GT(threes, 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.gif"});
}

TEST(RecordGif, FullRateAndSquarePixelsKeepEveryFrame) {
  TempDir dir;
  const auto path = dir / "show.gif";
  RecordSettings settings = settings_for(path, Aspect::kSquare, 1);
  settings.gif_rate = GifRate::kFull;
  const Frames seen = record_run(settings, "100:esc", 300);
  expect_gif_shows_the_frames(path, seen, GifRate::kFull, Aspect::kSquare, 1);
  // Every frame changes while the scroller runs: each is shown for 2 hundredths.
  const DecodedGif gif = decode_gif(path);
  EXPECT_EQ(gif.frames[150].delay, 2);
}

// A picture of fixed colours with a small box of cycling ones, a scroller line below it, a fade in
// and a fade out: most frames change a few pixels, or every colour at once.
std::vector<u8> cycling_box_show() {
  ShowBuilder show;
  show.effects(1, 2, 2).fade_steps(16, 16);
  std::vector<u8> palette(768, 0);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<u8>((i * 7) % 64);
    palette[i * 3 + 1] = static_cast<u8>((i * 5) % 64);
    palette[i * 3 + 2] = static_cast<u8>(i % 64);
  }
  show.picture_palette(palette);
  std::vector<u8> picture(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool box = x >= 40 && x < 72 && y >= 20 && y < 36;
      picture[y * 320 + x] = static_cast<u8>(box ? (x + y) % 16 : 100 + (x / 8 + y / 8) % 100);
    }
  }
  show.picture(picture);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) show.font_pixel(x, y, (x + y) % 3 ? 250 : 0);
  }
  show.glyph_offset('A', 0);
  std::vector<u16> columns;
  for (u16 x = 0; x < 320; ++x) columns.push_back(static_cast<u16>(150 * 320 + x));
  show.path(columns);
  std::vector<u8> script = {0xFA, 0, 16, 0};  // CYCLE_ADD 0..15, every frame
  for (int i = 0; i < 8; ++i) script.push_back('A');
  script.push_back(0xE7);  // RESTART
  show.script(script);
  return show.executable();
}

TEST(RecordGif, ColourCyclesAndFadesShowEveryFrameAndWriteOnlyWhatChanged) {
  TempDir dir;
  const auto path = dir / "cycle.gif";
  RecordSettings settings = settings_for(path);
  settings.gif_rate = GifRate::kFull;
  const Frames seen = record_run(settings, "200:esc", 400, cycling_box_show());
  expect_gif_shows_the_frames(path, seen, GifRate::kFull, Aspect::k4by3, 1);
  const DecodedGif gif = decode_gif(path);
  const Size canvas = canvas_size(Aspect::k4by3, 1);
  // Each frame is the rectangle that changed, no larger: its first and last rows and columns hold
  // a pixel of a new colour. While the colours cycle and the text scrolls, most of its pixels are
  // transparent; a fade step changes every pixel of the picture.
  int cycling = 0, whole_picture = 0;
  for (std::size_t i = 1; i < gif.frames.size(); ++i) {
    const GifFrame& f = gif.frames[i];
    const auto& before = gif.frames[i - 1].canvas;
    auto changed = [&](int x, int y) {
      return f.canvas[y * canvas.width + x] != before[y * canvas.width + x];
    };
    auto row_changed = [&](int y) {
      for (int x = f.rect.x; x < f.rect.x + f.rect.width; ++x) {
        if (changed(x, y)) return true;
      }
      return false;
    };
    auto column_changed = [&](int x) {
      for (int y = f.rect.y; y < f.rect.y + f.rect.height; ++y) {
        if (changed(x, y)) return true;
      }
      return false;
    };
    EXPECT_TRUE(row_changed(f.rect.y) && row_changed(f.rect.y + f.rect.height - 1) &&
                column_changed(f.rect.x) && column_changed(f.rect.x + f.rect.width - 1))
        << "frame " << i << " is larger than what changed";
    const int area = f.rect.width * f.rect.height;
    if (f.rect.height > 100 && f.rect.height < 200) {  // the box of colours down to the text
      ++cycling;
      EXPECT_GT(f.transparent_pixels, area * 9 / 10) << "frame " << i;
    } else {
      ++whole_picture;
    }
  }
  EXPECT_GT(cycling, 100);
  EXPECT_GT(whole_picture, 20);
}

TEST(RecordGif, AnUnchangingScreenLengthensOneFrame) {
  // --frames 1 .. 3 of the text screen: the DOS prompt does not change before the fade.
  ShowBuilder show;
  const ShowFile file = parse_show_file(show.executable());
  TempDir dir;
  SessionOptions options;
  options.frame_limit = 1;
  Session session(file, std::move(options));
  auto recorder = open_recorder(settings_for(dir / "one.gif"));
  session.add_host(recorder.get());
  session.run();
  recorder->finish();
  const DecodedGif gif = decode_gif(dir / "one.gif");
  ASSERT_EQ(gif.frames.size(), 1u);
  // 1/70.086 s, lengthened to the shortest delay that viewers play as written.
  EXPECT_EQ(gif.frames[0].delay, 2);
}

TEST(RecordGif, ColoursThatComeBackToTheFirstFramesAreTheFirstFramesAgain) {
  // First colours, other colours (the frame's own table), the first again (the global table):
  // each frame shows its own, and giflib's copy of the other table is not lost (the sanitizer
  // build sees a leak).
  TempDir dir;
  const Size canvas{4, 2};
  GifColourTable first{}, other{};
  first[1] = 0xFF112233u;
  other[1] = 0xFF445566u;
  {
    std::ofstream out(dir / "back.gif", std::ios::binary);
    GifWriter gif(out, canvas);
    const std::vector<u8> ones(8, 1);
    for (const GifColourTable* table : {&first, &other, &first, &other, &first}) {
      gif.frame(Rect{0, 0, canvas.width, canvas.height}, ones, *table, 2);
    }
    gif.close();
  }
  const DecodedGif gif = decode_gif(dir / "back.gif");
  ASSERT_EQ(gif.frames.size(), 5u);
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    const u32 want = (i % 2 == 0 ? first : other)[1];
    EXPECT_EQ(gif.frames[i].canvas[0], want) << "frame " << i;
  }
}

// The writer's own LZW code, read back by giflib: every table size, images long enough to fill
// the code table many times (noise) or never (one colour), and pixels with a choice of two
// indices, each of which must show one of them.
TEST(RecordGif, TheWritersCodeDecodesForEveryTableSize) {
  struct Case {
    const char* name;
    int colours;
    bool noise;
    bool choice;
  };
  const Case cases[] = {
      {"2 colours, noise", 2, true, false},     {"4 colours, noise", 4, true, false},
      {"16 colours, noise", 16, true, true},    {"128 colours, noise", 128, true, true},
      {"256 colours, noise", 256, true, false}, {"256 colours, one colour", 256, false, false},
  };
  TempDir dir;
  const Size canvas{300, 200};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u32> table(c.colours);
    for (int i = 0; i < c.colours; ++i) table[i] = 0xFF000000u | u32(i) * 0x010305u;
    std::mt19937 random(7);
    std::vector<u8> first(300 * 200), second(300 * 200);
    for (std::size_t i = 0; i < first.size(); ++i) {
      first[i] = c.noise ? static_cast<u8>(random() % c.colours) : 0;
      second[i] = c.choice && random() % 2 ? static_cast<u8>(random() % c.colours) : first[i];
    }
    const fs::path path = dir / "code.gif";
    {
      std::ofstream out(path, std::ios::binary);
      GifWriter gif(out, canvas);
      gif.frame(Rect{0, 0, 300, 200}, first, second, table, std::nullopt, 2);
      gif.close();
    }
    const DecodedGif gif = decode_gif(path);
    ASSERT_EQ(gif.frames.size(), 1u);
    for (std::size_t i = 0; i < first.size(); ++i) {
      const u32 got = gif.frames[0].canvas[i];
      ASSERT_TRUE(got == table[first[i]] || got == table[second[i]]) << "pixel " << i;
    }
  }
}

// --- PNG

// In square pixels at scale 2 the picture is an exact copy: mode 13h pixels doubled across, in
// black bars; the text screen as it is.
void expect_png_is_frame(const fs::path& path, const ComposedScreen& screen) {
  Size size;
  const auto pixels = decode_png(read_bytes(path), size);
  ASSERT_EQ(size, (Size{720, 400}));
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      u32 want = 0xFF000000u;
      if (screen.width == 720) {
        want = screen.pixels[y * 720 + x];
      } else if (x >= 40 && x < 680) {
        want = screen.pixels[y * 320 + (x - 40) / 2];
      }
      ASSERT_EQ(pixels[y * 720 + x], want) << path << " at " << x << "," << y;
    }
  }
}

TEST(RecordPng, OneImageIsTheLastFrame) {
  TempDir dir;
  const auto path = dir / "last.png";
  const Frames seen = record_run(settings_for(path, Aspect::kSquare, 2), "", 130);
  ASSERT_EQ(seen.frames.size(), 130u);
  expect_png_is_frame(path, seen.composed(129));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"last.png"});
}

TEST(RecordPng, APatternGivesOneImagePerFrame) {
  TempDir dir;
  const Frames seen = record_run(settings_for(dir / "f%03d.png", Aspect::kSquare, 2), "", 90);
  const auto names = dir.names();
  ASSERT_EQ(names.size(), 90u);
  EXPECT_EQ(names.front(), "f000.png");
  EXPECT_EQ(names.back(), "f089.png");
  for (u32 f : {0u, 40u, 89u})
    expect_png_is_frame(dir / sequence_file_name("f%03d.png", f), seen.composed(f));
}

// A frame that cannot be written ends the run as a failed write, which the session takes as a
// host's quit; finish() then says why and puts nothing in place.
TEST(RecordPng, AFrameThatCannotBeWrittenEndsTheRunAndFinishSaysWhy) {
  TempDir dir;
  const fs::path folder = dir / "frames";
  fs::create_directory(folder);
  const ShowFile file = parse_show_file(changing_show());
  SessionOptions options;
  options.frame_limit = 50;
  Session session(file, std::move(options));
  auto recorder = open_recorder(settings_for(folder / "f%03d.png"));
  struct RemoveFolderAt : Host {
    fs::path folder;
    void present(const Frame& frame, KeyPort&) override {
      if (frame.number == 10) fs::remove_all(folder);
    }
  } remove;
  remove.folder = folder;
  struct Recording : Host {
    Recorder* recorder = nullptr;
    bool write_failed = false;
    void present(const Frame& frame, KeyPort& keys) override {
      try {
        recorder->present(frame, keys);
      } catch (const HostWriteFailed&) {
        write_failed = true;
        throw;
      }
    }
  } recording;
  recording.recorder = recorder.get();
  session.add_host(&remove);
  session.add_host(&recording);
  const RunResult result = session.run();
  EXPECT_TRUE(recording.write_failed);
  EXPECT_EQ(result.end, RunResult::End::kHostQuit);
  EXPECT_EQ(result.frames, 11u) << "the run ends in the wait of the frame that failed";
  try {
    recorder->finish();
    ADD_FAILURE() << "finish() reported no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot record " + (folder / "f%03d.png").string()),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(RecordPng, TheDefaultShapeIsTheScaledScreen) {
  TempDir dir;
  const auto path = dir / "last.png";
  const Frames seen = record_run(settings_for(path, Aspect::k4by3, 2), "", 120);
  Size size;
  const auto pixels = decode_png(read_bytes(path), size);
  ScreenScaler scaler(Aspect::k4by3, {640, 480});
  std::vector<u32> want;
  scaler.scale(seen.composed(119), want);
  ASSERT_EQ(size, (Size{640, 480}));
  EXPECT_TRUE(pixels == want);
}

// --- y4m and video

TEST(RecordY4m, HoldsEveryFrameAtTheCanvasSize) {
  TempDir dir;
  const auto path = dir / "show.y4m";
  const Frames seen = record_run(settings_for(path, Aspect::k4by3, 1), "", 75);
  const auto bytes = read_bytes(path);
  const std::string header = "YUV4MPEG2 W320 H240 F70086:1000 Ip A1:1 C444\n";
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  const std::size_t frame = 6 + 320 * 240 * 3;
  ASSERT_EQ(bytes.size(), header.size() + 75 * frame);
  for (std::size_t f = 0; f < 75; ++f) {
    ASSERT_EQ(std::string(bytes.begin() + header.size() + f * frame,
                          bytes.begin() + header.size() + f * frame + 6),
              "FRAME\n");
  }
  // Frame 0 is the text screen: its blank bottom right corner is black, Y 16 and neutral
  // chroma in studio range.
  const std::size_t first = header.size() + 6 + 320 * 240 - 1;
  EXPECT_EQ(bytes[first], 16);
  EXPECT_EQ(bytes[first + 320 * 240], 128);
  EXPECT_EQ(bytes[first + 2 * 320 * 240], 128);
}

TEST(RecordVideo, AnMp4HoldsEveryFrame) {
  if (!find_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const auto path = dir / "show.mp4";
  record_run(settings_for(path, Aspect::k4by3, 2), "", 140);
  const test::CommandRun probe = test::run_command(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
      path.string() + "'");
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.out, "h264,640,480,35043/500,140\n");
  // Fed 4:2:0 by showplayer, whose chroma samples sit centred between their pixels.
  const test::CommandRun format = test::run_command(
      "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,chroma_location -of "
      "csv=p=0 '" +
      path.string() + "'");
  EXPECT_EQ(format.out, "yuv420p,center\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.mp4"});
}

// --- the program: options, errors, no partial output, --save-keys, the progress bar

test::CommandRun showplayer(const std::string& args, const std::string& env = "") {
  return test::run_command(env + " '" + SHOWPLAYER_BINARY + "' --headless " + args);
}

fs::path write_show(const TempDir& dir, const std::vector<u8>& bytes) {
  return dir.write("show.exe", bytes);
}

struct ErrorCase {
  std::string args;
  int status;
  std::string message;
};

TEST(RecordProgram, BadOptionsAndOutputsAreNamedAndLeaveNoFile) {
  TempDir dir;
  const auto show = write_show(dir, changing_show());
  std::vector<u8> broken = changing_show();
  broken.resize(broken.size() / 2);
  TempDir other;
  const auto cut = other / "cut.exe";
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(broken.data()),
             static_cast<std::streamsize>(broken.size()));
  const auto show_as_gif = other / "show.gif";
  fs::copy_file(show, show_as_gif);
  const std::string out = (dir / "out").string();
  const ErrorCase cases[] = {
      {"--record " + out + ".bmp", 2, "unknown format '.bmp'"},
      {"--record " + out + ".gif --record-scale 0", 2,
       "--record-scale: 0: write a number from 1 to 8"},
      {"--record " + out + ".gif --record-scale 9", 2, "--record-scale: 9: write"},
      {"--record " + out + ".gif --gif-rate fast", 2, "--gif-rate: fast: write half or full"},
      {"--record " + out + ".png --gif-rate full", 2,
       "--gif-rate: applies to a .gif recording only"},
      {"--record " + out + "%x.png", 2, "'%' must begin %d or %0Nd"},
      {"--record " + out + "%d%d.png", 2, "only one %d"},
      {"--record " + out + ".gif --aspect 16:9", 2, "--aspect: 16:9: write 4:3 or square"},
      {"--record " + show_as_gif.string(), 2, "that is the show itself"},
      {"--record /nonexistent-folder/out.gif", 1, "cannot write /nonexistent-folder/out.gif"},
      {"--record " + out + "-%d.png --save-keys " + out + "-%d.png", 2, "the same file"},
  };
  const auto before = read_bytes(show);
  for (const auto& c : cases) {
    const bool on_itself = c.args.find(show_as_gif.string()) != std::string::npos;
    const test::CommandRun run =
        showplayer(c.args + " --frames 10 '" + (on_itself ? show_as_gif : show).string() + "'");
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"show.exe"}) << c.args;
  }
  EXPECT_EQ(read_bytes(show_as_gif), before) << "the show was changed";
  // A refused show: no recording is begun.
  const test::CommandRun refused = showplayer("--record " + out + ".gif '" + cut.string() + "'");
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.exe"});
}

TEST(RecordProgram, VideoWithoutFfmpegOrWhenItFailsLeavesNoFile) {
  TempDir dir;
  const auto show = write_show(dir, changing_show());
  const std::string args =
      "--frames 200 --record '" + (dir / "out.mp4").string() + "' '" + show.string() + "'";
  const test::CommandRun missing = showplayer(args, "PATH=/nonexistent-folder");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ffmpeg is not installed"), std::string::npos) << missing.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.exe"});

  // An ffmpeg that fails at once: the run ends with the error and the temporary file is gone.
  TempDir bin;
  {
    std::ofstream fake(bin / "ffmpeg");
    fake << "#!/bin/sh\necho 'fake ffmpeg: refusing' >&2\nexit 1\n";
  }
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const test::CommandRun failing = showplayer(args, "PATH='" + bin.path().string() + "'");
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("cannot record"), std::string::npos) << failing.err;
  EXPECT_NE(failing.err.find("ffmpeg"), std::string::npos) << failing.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"show.exe"});
}

// Each signal that asks the program to end, once the temporary files exist: the program ends by
// that signal (the shell sees 128 + its number) and leaves none of its outputs behind.
TEST(RecordProgram, AnInterruptedRunLeavesNoFileAndEndsByTheSignal) {
  for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
           {"INT", 2}, {"TERM", 15}, {"HUP", 1}, {"QUIT", 3}, {"PIPE", 13}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto show = write_show(dir, changing_show());
    TempDir scripts;
    {
      // A shell starts background jobs with SIGINT and SIGQUIT ignored; env gives them back.
      std::ofstream script(scripts / "run.sh");
      script << "env --default-signal=INT,QUIT '" << SHOWPLAYER_BINARY << "' --headless --record '"
             << (dir / "f%05d.png").string() << "' --trace '" << (dir / "t.trace").string()
             << "' --save-keys '" << (dir / "k.keys").string() << "' '" << show.string() << "' 2>'"
             << (dir / "err").string() << "' &\n"
             << "p=$!\n"
             << "for i in $(seq 500); do [ $(ls '" << dir.path().string()
             << "' | grep -c partial) -ge 5 ] && break; sleep 0.01; done\n"
             << "kill -" << name << " $p\nwait $p\n";
    }
    const int raw = std::system(("bash '" + (scripts / "run.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
    EXPECT_EQ(read_bytes(dir / "err").size(), 0u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "show.exe"}));
  }
}

TEST(RecordProgram, SavedKeysReplayTheSameRunAndNoBarWithoutATerminal) {
  TempDir dir;
  const auto show = write_show(dir, changing_show());
  const std::string keys_file = (dir / "keys.txt").string();
  const test::CommandRun first = showplayer(
      "--frames 400 --keys 'pre:x9e,30:+lshift,31:-lshift,120:kp-plus,350:a' --save-keys '" +
      keys_file + "' --record '" + (dir / "a.gif").string() + "' --trace '" +
      (dir / "a.trace").string() + "' '" + show.string() + "'");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "") << "no progress bar when standard error is not a terminal";
  const auto saved = read_bytes(keys_file);
  const std::string list(saved.begin(), saved.end());
  // kp-plus ends the show: frame 350 never came.
  EXPECT_EQ(list, "pre:-a,30:+lshift,31:-lshift,120:kp-plus\n");
  const test::CommandRun again =
      showplayer("--frames 400 --keys '" + list.substr(0, list.size() - 1) + "' --trace '" +
                 (dir / "b.trace").string() + "' '" + show.string() + "'");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_bytes(dir / "a.trace"), read_bytes(dir / "b.trace"));
}

// After the program has exited, a recording goes on with its final text screen (the end
// screen with the exit text) for --end-hold seconds; not after a --frames stop, and the trace
// is the same.
TEST(RecordProgram, ARecordingEndsWithTheFinalTextScreenHeld) {
  TempDir dir;
  const auto show = write_show(dir, changing_show());
  const std::string keys = "--keys 120:kp-plus ";
  const ShowFile file = parse_show_file(changing_show());
  SessionOptions options;
  options.keys = parse_key_list("120:kp-plus");
  options.program_name = "SHOW";
  Session session(file, std::move(options));
  const RunResult result = session.run();
  ASSERT_EQ(result.end, RunResult::End::kProgramExit);
  const u32 presented = result.frames;
  ComposedScreen end_screen;
  compose_screen(result.screen.view(), end_screen);
  ASSERT_EQ(end_screen.width, 720);

  // The last image of a default run is the final text screen, which no frame presented.
  const test::CommandRun last = showplayer(
      keys + "--aspect square --record-scale 2 --record '" + (dir / "last.png").string() +
      "' --trace '" + (dir / "plain.trace").string() + "' '" + show.string() + "'");
  ASSERT_EQ(last.status, 0) << last.err;
  expect_png_is_frame(dir / "last.png", end_screen);

  struct Case {
    std::string args;
    u32 images;
  };
  const Case cases[] = {
      {keys + "--end-hold 0.1", presented + 7},  // 0.1 s of 70.086 frames a second
      {keys + "--end-hold 0", presented},
      {keys + "--frames 100", 100},  // stopped before the end: nothing held
  };
  for (const auto& c : cases) {
    TempDir out;
    const test::CommandRun run =
        showplayer(c.args + " --record-scale 1 --record '" + (out / "f-%d.png").string() +
                   "' --trace '" + (out / "trace").string() + "' '" + show.string() + "'");
    ASSERT_EQ(run.status, 0) << c.args << "\n" << run.err;
    EXPECT_EQ(out.names().size(), c.images + 1) << c.args << ": the images and the trace";
    EXPECT_TRUE(fs::exists(out / ("f-" + std::to_string(c.images - 1) + ".png"))) << c.args;
    if (c.images > 100) {
      EXPECT_EQ(read_bytes(out / "trace"), read_bytes(dir / "plain.trace")) << c.args;
    }
  }
  const test::CommandRun wrong = showplayer("--end-hold -1 --record x.gif '" + show.string() + "'");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--end-hold"), std::string::npos) << wrong.err;
}

// --- the key list and the progress text

// A show that ends at once on an end screen of blinking full blocks (attribute 8Fh: bit 7, white
// on black): what a recording holds after the exit is that screen, lit or dark.
std::vector<u8> blinking_end_show() {
  ShowBuilder show;
  std::vector<u8> cells(4000);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = 0xDB;
    cells[i + 1] = 0x8F;
  }
  show.end_screen(cells, 4000);
  show.exit_text("$");
  return show.executable();
}

// Whether the middle of a picture (0xAARRGGBB, `width` wide) is lit: white, not black.
bool lit(const std::vector<u32>& pixels, int width, int height) {
  return (pixels[static_cast<std::size_t>(height / 2) * width + width / 2] & 0xFF) > 0x80;
}

// --blink reaches the recordings: a GIF, a video and a PNG per frame blink at the VGA's rate (16
// frames shown, 16 hidden), counted on from the frames the show presented into the held end
// screen; a single PNG shows the characters. Without --blink bit 7 is a bright background and
// the blocks stay lit.
TEST(RecordProgram, RecordingsFollowBlink) {
  TempDir dir;
  const auto show = write_show(dir, blinking_end_show());
  SessionOptions options;
  options.keys = parse_key_list("pre:esc");
  const RunResult result = Session(parse_show_file(blinking_end_show()), std::move(options)).run();
  ASSERT_EQ(result.end, RunResult::End::kProgramExit);
  const u32 exit = result.frames;  // frames from here on are the held end screen
  // About a second held, ending in a dark phase.
  int tenths = 10;
  while (blink_visible_at(exit + end_hold_frames(tenths / 10.0) - 1)) ++tenths;
  const u32 held = end_hold_frames(tenths / 10.0);
  const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  const std::string run = "--keys pre:esc --end-hold " + seconds + " --record-scale 1 ";
  for (const bool blink : {true, false}) {
    const std::string args = run + (blink ? "--blink " : "");
    const auto expected = [&](u32 frame) { return !blink || blink_visible_at(frame); };
    SCOPED_TRACE(blink ? "--blink" : "no --blink");

    const auto y4m = dir / "show.y4m";
    ASSERT_EQ(showplayer(args + "--record '" + y4m.string() + "' '" + show.string() + "'").status,
              0);
    const auto bytes = read_bytes(y4m);
    const std::size_t header = std::find(bytes.begin(), bytes.end(), '\n') - bytes.begin() + 1;
    const std::size_t frame_size = 6 + 320 * 240 * 3;
    ASSERT_EQ(bytes.size(), header + (exit + held) * frame_size);
    for (u32 f = exit; f < exit + held; ++f) {
      const u8 y = bytes[header + f * frame_size + 6 + 120 * 320 + 160];
      EXPECT_EQ(y > 128, expected(f)) << "y4m frame " << f;
    }

    const auto gif_path = dir / "show.gif";
    ASSERT_EQ(
        showplayer(args + "--record '" + gif_path.string() + "' '" + show.string() + "'").status,
        0);
    const DecodedGif gif = decode_gif(gif_path);
    std::vector<int> starts;
    int total = 0;
    for (const auto& f : gif.frames) {
      starts.push_back(total);
      total += f.delay;
    }
    for (u32 f = exit + exit % 2; f < exit + held; f += 2) {
      const auto at =
          std::upper_bound(starts.begin(), starts.end(), hundredths(f)) - starts.begin() - 1;
      EXPECT_EQ(lit(gif.frames[at].canvas, 320, 240), expected(f)) << "GIF at frame " << f;
    }

    TempDir frames;
    ASSERT_EQ(showplayer(args + "--record '" + (frames / "f-%d.png").string() + "' '" +
                         show.string() + "'")
                  .status,
              0);
    for (u32 f = exit; f < exit + held; ++f) {
      Size size;
      const auto pixels =
          decode_png(read_bytes(frames / ("f-" + std::to_string(f) + ".png")), size);
      EXPECT_EQ(lit(pixels, size.width, size.height), expected(f)) << "PNG of frame " << f;
    }

    // The last frame falls in a dark phase; a still shows the characters.
    const auto png = dir / "last.png";
    ASSERT_EQ(showplayer(args + "--record '" + png.string() + "' '" + show.string() + "'").status,
              0);
    ASSERT_FALSE(blink_visible_at(exit + held - 1));
    Size size;
    const auto pixels = decode_png(read_bytes(png), size);
    EXPECT_TRUE(lit(pixels, size.width, size.height)) << "the single PNG";
  }
}

TEST(KeyList, FormatsBytesBackInTheKeysSyntax) {
  const std::pair<std::string, std::string> cases[] = {
      {"200:a,200:kp-plus,pre:esc", "pre:esc,200:a,200:kp-plus"},
      {"5:+lshift,9:-lshift", "5:+lshift,9:-lshift"},
      {"4:x1e,4:x9e", "4:a"},
      {"1:up,2:+up,3:-up", "1:up,2:+up,3:-up"},
      {"3:pause,3:-pause", "3:pause"},
      {"7:xe0,7:x2a", "7:xe0,7:+lshift"},
      {"0:xff,0:x00", "0:xff,0:x00"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(format_key_list(parse_key_list(in)), want) << in;
}

TEST(KeyList, AnyBytesSurviveTheRoundTrip) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; ++round) {
    KeySchedule keys;
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      // Mostly bytes of real keys and prefixes, so that names are found as well as gaps.
      const u8 choices[] = {0xE0, 0xE1, 0x1D, 0x45, 0x9D, 0xC5, 0x48, 0xC8, 0x2A, 0xAA, 0x01, 0x81};
      const u8 byte = random() % 3 ? choices[random() % 12] : static_cast<u8>(random());
      if (random() % 4 == 0) {
        keys.before_start.push_back(byte);
      } else {
        keys.at_frame[random() % 3].push_back(byte);
      }
    }
    const std::string list = format_key_list(keys);
    const KeySchedule back = parse_key_list(list);
    EXPECT_EQ(back.before_start, keys.before_start) << list;
    EXPECT_EQ(back.at_frame, keys.at_frame) << list;
  }
}

TEST(KeyList, TheRecorderKeepsEveryByteAtTheFrameThatDeliveredIt) {
  Pc pc;
  KeyRecorder recorder(pc);
  pc.keyboard_send(0x1E);  // typed before the start
  pc.keyboard_send(0x9E);
  struct LiveKeys : RetraceListener {
    void on_frame(Pc& pc, u32 frame) override {
      if (frame == 2) {
        pc.keyboard_send(0x01);
        pc.keyboard_send(0x81);
      }
      if (frame == 4) {
        pc.keyboard_send(0xE0);
        pc.keyboard_send(0x48);
      }
    }
  } live;
  pc.set_retrace_listener(&live);
  for (int f = 0; f < 5; ++f) pc.wait_vertical_retrace();
  EXPECT_EQ(recorder.key_list(), "pre:a,2:esc,4:+up");
}

TEST(Progress, TheLineShowsFramesRateAndTimeLeft) {
  EXPECT_EQ(progress_text("a.gif", 0, 100, 0), "a.gif [------------------------] 0/100 frames");
  EXPECT_EQ(progress_text("a.gif", 50, 100, 1.0),
            "a.gif [############------------] 50/100 frames 50 fps 0:01 left");
  EXPECT_EQ(progress_text("a.gif", 700, 42000, 10.0),
            "a.gif [------------------------] 700/42000 frames 70 fps 9:50 left");
  EXPECT_EQ(progress_text("a.gif", 100, 100, 2.0),
            "a.gif [########################] 100/100 frames 50 fps 0:00 left");
}

TEST(Progress, TheBarRedrawsInPlaceAndEndsItsLine) {
  std::ostringstream out;
  {
    ProgressBar bar(out, "x.gif", 3);
    for (u32 f = 0; f < 3; ++f) bar.update(f);
  }
  const std::string text = out.str();
  EXPECT_EQ(text.front(), '\r');
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("3/3 frames"), std::string::npos) << text;
}

TEST(RecordNames, SequenceNamesAndFormats) {
  EXPECT_EQ(sequence_file_name("out-%d.png", 7), "out-7.png");
  EXPECT_EQ(sequence_file_name("dir/f%04d.png", 12), "dir/f0012.png");
  EXPECT_EQ(record_format("a.GIF").extension, ".gif");
  EXPECT_EQ(record_format("a.png").extension, ".png");
  EXPECT_EQ(record_format("a%05d.png").extension, ".png");
  EXPECT_TRUE(is_sequence_pattern("a%05d.png"));
  EXPECT_FALSE(is_sequence_pattern("a.png"));
  EXPECT_EQ(record_format("a.webm").extension, ".webm");
  EXPECT_FALSE(record_format("a.y4m").needs_ffmpeg);
  EXPECT_TRUE(record_format("a.mkv").needs_ffmpeg);
  EXPECT_THROW(record_format("a"), RecordUsageError);
  EXPECT_THROW(record_format("a%010d.png"), RecordUsageError);
}

}  // namespace
}  // namespace sp
