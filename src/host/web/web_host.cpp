// The browser host: the show logic and the emulated PC compiled to WebAssembly, driven by the
// player's script (player.js), one instance of the module per player. The player asks for a
// check, a headless run with a trace, or a play in real time. A play is a Host of the session: in
// the wait of every frame it shows, it suspends until the browser's animation frame at which the
// next frame is due (Asyncify unwinds the core's stack into memory and winds it back), so the
// core keeps its one straight run from start to exit and the page stays live. The canvas is
// painted here at its own size by the window's painter, which paints again only the pixels that
// changed; the script puts only those parts into the canvas.
#include <emscripten/emscripten.h>

#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/warnings.h"
#include "builtin/builtin_show.h"
#include "host/frame_pacer.h"
#include "pc/machine.h"
#include "run/exit_status.h"
#include "run/host.h"
#include "run/key_list.h"
#include "run/key_recorder.h"
#include "run/session.h"
#include "screen/compose.h"
#include "screen/cp437_font.h"
#include "screen/scale.h"
#include "screen/screen_painter.h"
#include "show/open_show.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "util/text.h"

namespace sp {
namespace {

// What the last call has to say: the trace, the problems of a refused show, or the exit text.
std::string g_text;

// The frame last presented, as the canvas shows it and frame() gives it.
VideoSnapshot g_screen;
bool g_have_screen = false;
u32 g_screen_number = 0;
std::vector<u8> g_screen_rgba;  // its composed pixels, made when the page asks for them

// The canvas: its pixels in device pixels, in the byte order of a canvas's ImageData (R, G, B,
// A), and the painter that keeps them; the parts the last paint changed, as x, y, width, height.
Size g_canvas{640, 480};
std::vector<u32> g_canvas_pixels;
ScreenPainter g_painter;
bool g_paint_everything = true;
std::vector<int> g_changed;

// Key bytes from the page, delivered in the wait of the next frame; a request to stop the play.
std::deque<u8> g_keys;
bool g_quit = false;
bool g_playing = false;

// A play that starts from a later frame (the studio's rebuilds and seeks) plays the frames before
// it unseen, as fast as it goes; a paused play holds its frame until it goes on or steps.
u32 g_from = 0;
bool g_paused = false;
u32 g_steps = 0;

// What the last play left for the page: its trace (when it asked for it) and its keys, as bytes at
// frames for the next play that keeps them and as a --keys list.
std::string g_played_trace;
std::string g_played_keys;
KeySchedule g_delivered;

// 0xAARRGGBB pixels as the bytes R, G, B, A that a canvas takes.
void to_rgba(const std::vector<u32>& pixels, std::vector<u8>& out) {
  out.resize(pixels.size() * 4);
  u8* o = out.data();
  for (u32 p : pixels) {
    o[0] = static_cast<u8>(p >> 16);
    o[1] = static_cast<u8>(p >> 8);
    o[2] = static_cast<u8>(p);
    o[3] = static_cast<u8>(p >> 24);
    o += 4;
  }
}

// The page's side, in JavaScript (which clang-format would take apart).
// clang-format off
EM_JS(void, js_present, (const u32* pixels, int width, int height, const int* rects, int count), {
  Module["spPresent"](pixels, width, height, rects, count);
});

// Resolves at the browser's next animation frame with its time (milliseconds). The time from
// one wait's end to the next one's start, the play's own share of the page's thread, is added up
// in spStats.busy.
EM_ASYNC_JS(double, js_next_animation_frame, (), {
  const stats = Module["spStats"];
  if (stats.since !== null) stats.busy += performance.now() - stats.since;
  const time = await new Promise(resolve => requestAnimationFrame(resolve));
  stats.since = performance.now();
  return time;
});
// clang-format on

// Paints the frame last presented into the canvas's pixels and hands the parts that changed to
// the page. The painter writes 0xAARRGGBB; given the DAC with red and blue swapped, its words are
// R, G, B, A in the memory of this little-endian machine, as the canvas takes them.
void paint_canvas() {
  if (!g_have_screen) return;
  const std::size_t size = static_cast<std::size_t>(g_canvas.width) * g_canvas.height;
  if (g_canvas_pixels.size() != size) {
    g_canvas_pixels.assign(size, 0xFF000000u);  // black around the picture
    g_paint_everything = true;
  }
  std::array<u8, 768> swapped;
  for (std::size_t i = 0; i < swapped.size(); i += 3) {
    swapped[i] = g_screen.dac[i + 2];
    swapped[i + 1] = g_screen.dac[i + 1];
    swapped[i + 2] = g_screen.dac[i];
  }
  VideoState video = g_screen.view();
  video.dac = std::span<const u8, 768>(swapped);
  ComposeOptions compose;
  compose.blink_visible = blink_visible_at(g_screen_number);
  const int source_width = video.mode == machine::kGraphicsMode ? kMode13Width : kTextWidth;
  const PaintTarget target{g_canvas_pixels.data(), g_canvas.width, g_canvas,
                           picture_rect(Aspect::k4by3, source_width, g_canvas)};
  const RowSpan rows = g_painter.paint(video, compose, target, g_paint_everything);
  g_changed.clear();
  if (g_paint_everything) {
    g_changed = {0, 0, g_canvas.width, g_canvas.height};
  } else if (!rows.empty()) {
    for (const Rect& r : g_painter.changed_rects()) {
      g_changed.insert(g_changed.end(), {r.x, r.y, r.width, r.height});
    }
  }
  g_paint_everything = false;
  if (g_changed.empty()) return;  // a frame that looks as the one on the canvas
  js_present(g_canvas_pixels.data(), g_canvas.width, g_canvas.height, g_changed.data(),
             static_cast<int>(g_changed.size() / 4));
}

void present(const VideoState& video, u32 number) {
  g_screen.take(video);
  g_have_screen = true;
  g_screen_number = number;
  g_screen_rgba.clear();
  paint_canvas();
}

// The show's bytes as a ShowFile, or nothing when the player refuses it; g_text has its findings
// as `showtool check` words them ("NAME: problem", the author's warnings too), one per line.
std::optional<ShowFile> open_show(std::span<const u8> bytes, const std::string& name) {
  OpenedShow opened = open_show_bytes(bytes, false, name, true);
  if (opened.file) {
    Pc pc;
    load_show(pc, *opened.file);
    for (auto& w : authoring::authoring_warnings(ShowImage(pc.memory()))) {
      opened.findings.push_back(std::move(w));
    }
  }
  g_text.clear();
  for (const auto& line : opened.lines()) g_text += line + "\n";
  if (opened.refused()) return std::nullopt;
  return std::move(opened.file);
}

std::string shown_name(const char* name) {
  return name == nullptr || *name == '\0' ? "the built-in show" : std::string(name);
}

std::string program_name(const char* name) {
  return name == nullptr || *name == '\0' ? machine::kBuiltinShowName : dos_program_name(name);
}

// The real-time play: in the wait of every frame the page's keys go in, and a frame in time is
// shown and held until the animation frame at which the next one is due, by the window's clock
// (frames late are dropped from the canvas, never from the emulation; after a stall, a hidden
// tab, the clock starts again).
class PageHost : public Host {
 public:
  void present(const Frame& frame, KeyPort& keys) override {
    while (!g_keys.empty()) {
      keys.send(g_keys.front());
      g_keys.pop_front();
    }
    if (frame.number < g_from) return;  // unseen, toward the frame to show
    if (frame.number == g_from || g_paused) {
      // Held while paused, until the play goes on, a step (one frame) or the end; the clock
      // starts again after it. (In this function: Asyncify instruments only the listed ones.)
      sp::present(frame.video, frame.number);
      while (g_paused && g_steps == 0 && !g_quit) js_next_animation_frame();
      if (g_steps > 0) --g_steps;
      pacer_.restart();
    } else if (pacer_.present(frame.number)) {
      sp::present(frame.video, frame.number);
      do {
        js_next_animation_frame();
      } while (FramePacer::Clock::now() < pacer_.next_due() && !g_quit);
    }
    if (g_quit) throw HostQuit{};
  }

 private:
  FramePacer pacer_;
};

}  // namespace
}  // namespace sp

using namespace sp;

extern "C" {

EMSCRIPTEN_KEEPALIVE const u8* sp_builtin_show() {
  return builtin_show().data();
}

EMSCRIPTEN_KEEPALIVE int sp_builtin_show_size() {
  return static_cast<int>(builtin_show().size());
}

// The text of the last call (UTF-8).
EMSCRIPTEN_KEEPALIVE const char* sp_text() {
  return g_text.c_str();
}

// 0 when the show plays (g_text holds its warnings), 3 when it is refused (g_text holds its
// problems, one per line).
EMSCRIPTEN_KEEPALIVE int sp_check(const u8* bytes, int size, const char* name) {
  return open_show({bytes, static_cast<std::size_t>(size)}, shown_name(name)) ? kExitOk
                                                                              : kExitMalformed;
}

// A headless run, as `showplayer --headless --trace`: 0 with the trace in g_text; 2 for a wrong
// key list and 3 for a refused show, with the reason in g_text.
EMSCRIPTEN_KEEPALIVE int sp_run(const u8* bytes, int size, const char* name, const char* keys,
                                u32 frames) {
  SessionOptions options;
  try {
    options.keys = parse_key_list(keys);
  } catch (const KeyListError& e) {
    g_text = std::string("showplayer: ") + e.what() + "\n";
    return kExitUsage;
  }
  const auto file = open_show({bytes, static_cast<std::size_t>(size)}, shown_name(name));
  if (!file) return kExitMalformed;
  options.frame_limit = frames;
  options.program_name = program_name(name);
  std::ostringstream trace;
  Session session(*file, std::move(options));
  session.set_trace(&trace);
  const RunResult result = session.run();
  g_text = trace.str();
  if (result.end == RunResult::End::kHalted) {
    g_text = shown_name(name) + ": " + result.halted + "\n";
    return kExitMalformed;
  }
  return kExitOk;
}

// The canvas's backing store, in device pixels; the frame last presented is painted again at
// once.
EMSCRIPTEN_KEEPALIVE void sp_set_canvas(int width, int height) {
  const Size size{width > 0 ? width : 1, height > 0 ? height : 1};
  if (size == g_canvas) return;
  g_canvas = size;
  paint_canvas();
}

// Forgets the frame last presented: the page clears the canvas (a show refused, a new one on its
// way), and the next frame is painted whole.
EMSCRIPTEN_KEEPALIVE void sp_clear() {
  g_have_screen = false;
  g_screen_rgba.clear();
  g_paint_everything = true;
}

// The frame limit of a run that names none, as the native player's.
EMSCRIPTEN_KEEPALIVE u32 sp_default_frame_limit() {
  return machine::kDefaultFrameLimit;
}

// Shows the screen as DOS leaves it for the show: the prompt and the show's name.
EMSCRIPTEN_KEEPALIVE void sp_show_start(const char* name) {
  Pc pc;
  pc.boot_dos(program_name(name));
  present(pc.video(), 0);
}

// A play in real time, until the show ends, the frame limit or sp_quit(). Returns 0 when the show
// ended by itself (g_text holds its exit text, UTF-8 from code page 437, without its control
// characters but LF and TAB), 1 when it was stopped, 3 when it was refused or halted. The keys
// that reached the show are kept, as a --keys list, for sp_played_keys(); with `record`, the
// play's frame trace too, for sp_played_trace(): a headless run with those keys gives that trace.
// `from`: the frames before it play unseen; `paused`: the play holds its first frame shown;
// `keep_keys`: the keys that reached the play before at frames up to `from` are pressed again at
// their frames (a rebuild goes on with the keys pressed so far, as showtool preview does).
EMSCRIPTEN_KEEPALIVE int sp_play(const u8* bytes, int size, const char* name, int record, u32 from,
                                 int paused, int keep_keys) {
  g_played_trace.clear();
  g_played_keys.clear();
  const auto file = open_show({bytes, static_cast<std::size_t>(size)}, shown_name(name));
  if (!file) return kExitMalformed;
  SessionOptions options;
  options.program_name = program_name(name);
  if (keep_keys != 0) options.keys = keys_up_to(g_delivered, from);
  Session session(*file, std::move(options));
  PageHost page;
  session.add_host(&page);
  std::ostringstream trace;
  if (record != 0) session.set_trace(&trace);
  g_keys.clear();
  g_quit = false;
  g_from = from;
  g_paused = paused != 0;
  g_steps = 0;
  g_playing = true;
  const RunResult result = session.run();
  g_playing = false;
  g_delivered = result.keys;
  g_played_keys = format_key_list(result.keys);
  if (record != 0) g_played_trace = trace.str();
  if (result.end == RunResult::End::kHalted) {
    g_text = shown_name(name) + ": " + result.halted + "\n";
    return kExitMalformed;
  }
  if (!result.exited()) return kExitHostFailed;
  // The final text screen stays, exit text and all, as DOS leaves it.
  present(result.screen.view(), result.frames);
  g_text.clear();
  for (u8 c : result.standard_output.bytes()) {
    if (c == '\n' || c == '\t') {
      g_text += static_cast<char>(c);
    } else if (c >= 0x20) {
      g_text += cp437_to_utf8(c);
    }
  }
  return kExitOk;
}

EMSCRIPTEN_KEEPALIVE const char* sp_played_trace() {
  return g_played_trace.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* sp_played_keys() {
  return g_played_keys.c_str();
}

// A key of the page: its press or release bytes go to the emulated keyboard in the next wait.
EMSCRIPTEN_KEEPALIVE int sp_key(const char* name, int press) {
  if (!g_playing) return 0;
  const auto bytes = press != 0 ? key_press_bytes(name) : key_release_bytes(name);
  if (!bytes) return 0;
  g_keys.insert(g_keys.end(), bytes->begin(), bytes->end());
  return 1;
}

EMSCRIPTEN_KEEPALIVE void sp_quit() {
  g_quit = true;
}

// Pauses the play (1) or lets it go on (0); sp_step() shows the next frame of a paused play.
EMSCRIPTEN_KEEPALIVE void sp_pause(int paused) {
  g_paused = paused != 0;
}

EMSCRIPTEN_KEEPALIVE void sp_step() {
  ++g_steps;
}

// The composed frame last presented, as RGBA (320 × 400 or 720 × 400); 0 × 0 when there is none.
EMSCRIPTEN_KEEPALIVE const u8* sp_frame() {
  if (g_screen_rgba.empty() && g_have_screen) {
    ComposedScreen composed;
    ComposeOptions compose;
    compose.blink_visible = blink_visible_at(g_screen_number);
    compose_screen(g_screen.view(), composed, compose);
    to_rgba(composed.pixels, g_screen_rgba);
  }
  return g_screen_rgba.data();
}

EMSCRIPTEN_KEEPALIVE int sp_frame_width() {
  if (!g_have_screen) return 0;
  return g_screen.mode == machine::kGraphicsMode ? kMode13Width : kTextWidth;
}

EMSCRIPTEN_KEEPALIVE int sp_frame_height() {
  return g_have_screen ? kScanLines : 0;
}

EMSCRIPTEN_KEEPALIVE u32 sp_frame_number() {
  return g_screen_number;
}

}  // extern "C"
