// The browser host: the show logic and the emulated PC compiled to WebAssembly, driven by the
// page's script (page.js). The page asks for a check, a headless run with a trace, or a play in
// real time. A play is a Host of the session: in the wait of every frame it shows, it suspends
// until the browser's animation frame at which the next frame is due (Asyncify unwinds the
// core's stack into memory and winds it back), so the core keeps its one straight run from start
// to exit and the page stays live.
#include <emscripten/emscripten.h>

#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/builtin_show.h"
#include "cli/exit_status.h"
#include "host/frame_pacer.h"
#include "pc/machine.h"
#include "run/host.h"
#include "run/key_list.h"
#include "run/session.h"
#include "screen/compose.h"
#include "screen/cp437_font.h"
#include "screen/scale.h"
#include "show/show_file.h"
#include "show/show_image.h"
#include "show/validate.h"
#include "tools/showtool/authoring_checks.h"
#include "util/text.h"

namespace sp {
namespace {

// What the last call has to say: the trace, the problems of a refused show, or the exit text.
std::string g_text;

// The composed frame last presented, and the canvas it was scaled into; what the canvas shows.
ScanOut g_scan_out;
ComposedScreen g_screen;
ComposedScreen g_shown;
Size g_shown_canvas;
u32 g_screen_number = 0;  // the frame number of g_screen
std::vector<u8> g_screen_rgba;
Size g_canvas{640, 480};
std::optional<ScreenScaler> g_scaler;
std::vector<u32> g_scaled;
std::vector<u8> g_canvas_rgba;

// Key bytes from the page, delivered in the wait of the next frame; a request to stop the play.
std::deque<u8> g_keys;
bool g_quit = false;
bool g_playing = false;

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
EM_JS(void, js_present, (const u8* rgba, int width, int height), {
  Module["spPresent"](HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

// Resolves at the browser's next animation frame with its time (milliseconds).
EM_ASYNC_JS(double, js_next_animation_frame, (), {
  return await new Promise(resolve => requestAnimationFrame(resolve));
});
// clang-format on

// Scales the composed frame into the canvas and hands it to the page.
void present_screen() {
  if (g_screen.pixels.empty()) return;
  if (!g_scaler || !(g_scaler->canvas() == g_canvas)) g_scaler.emplace(Aspect::k4by3, g_canvas);
  g_scaler->scale(g_screen, g_scaled);
  to_rgba(g_scaled, g_canvas_rgba);
  js_present(g_canvas_rgba.data(), g_canvas.width, g_canvas.height);
}

// A frame that looks as the one on the canvas (a pause, a still end screen) is not scaled again.
void present(const VideoState& video, u32 number) {
  ComposeOptions compose;
  compose.blink_visible = blink_visible_at(number);
  g_scan_out.take(video, compose);
  compose_screen(g_scan_out, g_screen);
  g_screen_number = number;
  if (g_screen.pixels == g_shown.pixels && g_screen.width == g_shown.width &&
      g_shown_canvas == g_canvas) {
    return;
  }
  g_shown = g_screen;
  g_shown_canvas = g_canvas;
  g_screen_rgba.clear();  // made again when the page asks for it
  present_screen();
}

// The show's bytes as a ShowFile, or nothing when the player refuses it; g_text has its findings
// as `showtool check` words them ("NAME: problem", the author's warnings too), one per line.
std::optional<ShowFile> open_show(std::span<const u8> bytes, const std::string& name) {
  g_text.clear();
  ShowFile file;
  try {
    file = parse_show_file(bytes);
  } catch (const MalformedShow& e) {
    for (const auto& problem : e.problems()) g_text += name + ": " + problem + "\n";
    return std::nullopt;
  }
  const auto findings = validate_show_file(file);
  for (const auto& f : findings) {
    g_text += name + ": " + (f.kind == Finding::Kind::kWarning ? "warning: " : "") + f.text + "\n";
  }
  Pc pc;
  load_show(pc, file);
  for (const auto& w : showtool::authoring_warnings(ShowImage(pc.memory()))) {
    g_text += name + ": warning: " +
              (w.script_byte ? "script byte " + with_commas(*w.script_byte) + ": " : "") + w.text +
              "\n";
  }
  if (has_errors(findings)) return std::nullopt;
  return file;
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
    if (pacer_.present(frame.number)) {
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

// The canvas's backing store, in device pixels; the frame last presented is shown again at once.
EMSCRIPTEN_KEEPALIVE void sp_set_canvas(int width, int height) {
  g_canvas = {width > 0 ? width : 1, height > 0 ? height : 1};
  present_screen();
  g_shown_canvas = g_canvas;
}

// Shows the screen as DOS leaves it for the show: the prompt and the show's name.
EMSCRIPTEN_KEEPALIVE void sp_show_start(const char* name) {
  Pc pc;
  pc.boot_dos(program_name(name));
  present(pc.video(), 0);
}

// A play in real time, until the show ends, the frame limit or sp_quit(). Returns 0 when the show
// ended by itself (g_text holds its exit text, UTF-8 from code page 437, without its control
// characters but LF and TAB), 1 when it was stopped, 3 when it was refused or halted.
EMSCRIPTEN_KEEPALIVE int sp_play(const u8* bytes, int size, const char* name) {
  const auto file = open_show({bytes, static_cast<std::size_t>(size)}, shown_name(name));
  if (!file) return kExitMalformed;
  SessionOptions options;
  options.program_name = program_name(name);
  Session session(*file, std::move(options));
  PageHost page;
  session.add_host(&page);
  g_keys.clear();
  g_quit = false;
  g_playing = true;
  const RunResult result = session.run();
  g_playing = false;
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

// The composed frame last presented, as RGBA (320 × 400 or 720 × 400).
EMSCRIPTEN_KEEPALIVE const u8* sp_frame() {
  if (g_screen_rgba.empty()) to_rgba(g_screen.pixels, g_screen_rgba);
  return g_screen_rgba.data();
}

EMSCRIPTEN_KEEPALIVE int sp_frame_width() {
  return g_screen.width;
}

EMSCRIPTEN_KEEPALIVE int sp_frame_height() {
  return g_screen.height;
}

EMSCRIPTEN_KEEPALIVE u32 sp_frame_number() {
  return g_screen_number;
}

}  // extern "C"
