/*
 * Shows the running program's frames in an SDL window and feeds its keyboard. Each present() first
 * drains SDL's events, then composes the frame, uploads it and draws it in up to two scaling
 * steps. The composed screen and its frame number are kept, so that redraws, holds and screenshots
 * work from the last frame shown. Closing the window, or a dropped file that is accepted, leaves
 * the event pump as a HostQuit exception.
 */
#include "host/sdl/window_host.h"
#include "host/stop_signals.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "host/key_list.h"
#include "host/png_file.h"
#include "host/sdl/sdl_keys.h"
#include "screen/cp437_font.h"

namespace sp {
namespace {

// Call it straight after the failing SDL call, as a later one may replace the error text.
std::string sdl_error(const std::string& what) {
  return what + ": " + SDL_GetError();
}

// Return or keypad Enter together with Alt, or with Command on macOS.
bool alt_enter(const SDL_Keysym& key) {
  if (key.scancode != SDL_SCANCODE_RETURN && key.scancode != SDL_SCANCODE_KP_ENTER) return false;
#ifdef __APPLE__
  return (key.mod & KMOD_GUI) != 0;
#else
  return (key.mod & KMOD_ALT) != 0;
#endif
}

}  // namespace

bool display_available() {
#if defined(__unix__) && !defined(__APPLE__)
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
#endif
  try {
    // Starts video only for this test; the destructor shuts it down after the name has been
    // compared.
    SdlVideo video;
    // With a display named but not reachable (a stale DISPLAY), SDL falls back to drivers that
    // draw nowhere; those are no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    const std::string_view name = driver;
    return name != "offscreen" && name != "dummy";
  } catch (const WindowError&) {
    return false;
  }
}

std::string no_display_message() {
  return "showplayer: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset, or "
         "the display cannot be opened); play with --headless";
}

SdlVideo::SdlVideo() {
  // SDL would turn SIGINT and SIGTERM into a quit event, a normal end of the run; they end the
  // program by the signal as in every host (host/stop_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(sdl_error("cannot open a window (SDL video)"));
  }
}

SdlVideo::~SdlVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowHost::WindowHost(const WindowOptions& options, std::filesystem::path show_path)
    : options_(options), show_path_(std::move(show_path)) {
  // A scale below 1 counts as 1. At scale 3 the window is 720 high for 4:3 and 600 otherwise.
  const int scale = std::max(1, options_.window_scale);
  const int height = options_.aspect == Aspect::k4by3 ? 240 : 200;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window does not exist yet, so this only sets title_, which the creation below needs.
  set_show(show_path_);
  window_.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 machine::kScreenWidth * scale, height * scale, flags));
  if (!window_) throw WindowError(sdl_error("cannot open a window"));
  SDL_SetWindowMinimumSize(window_.get(), machine::kScreenWidth, machine::kScreenHeight);
  renderer_.reset(
      SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  // Falls back to software drawing, which is created without the vsync flag.
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) throw WindowError(sdl_error("cannot draw in the window"));
  if (options_.rate == Rate::kHost) {
    SDL_DisplayMode mode;
    const bool known = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0;
    // A display that reports no refresh rate, or 0, is taken as 60 Hz, which also avoids a
    // division by zero.
    pacer_.set_period(std::chrono::duration<double>(1.0 / (known ? mode.refresh_rate : 60)));
  }
}

WindowHost::~WindowHost() = default;

void WindowHost::set_show(std::filesystem::path show_path) {
  show_path_ = std::move(show_path);
  // The built-in show by the name DOS shows for it.
  const std::string name = show_path_.empty()  ? std::string(machine::kBuiltinShowName)
                           : show_path_ == "-" ? std::string("standard input")
                                               : show_path_.filename().string();
  // The plain title is kept here; messages are appended only to what the window displays, so the
  // next one replaces the last instead of adding to it.
  title_ = "showplayer: " + name;
  if (window_) SDL_SetWindowTitle(window_.get(), title_.c_str());
}

void WindowHost::begin_run() {
  pacer_.restart();
}

// Events are taken even for a frame that is then dropped, so keys still arrive when drawing falls
// behind. HostQuit passes through to the caller.
void WindowHost::present(const Frame& frame, KeyPort& keys) {
  pump_events(&keys);
  // Without real time each frame is shown at once, with no pacing or dropping.
  if (!real_time_) {
    show(frame.video, frame.number);
    return;
  }
  if (pacer_.present(frame.number)) {
    show(frame.video, frame.number);
    std::this_thread::sleep_until(pacer_.next_due());
  }
  // Otherwise the host is behind: this frame is dropped from the screen, not from the show.
}

void WindowHost::end_run(const RunResult& result) {
  if (!result.exited()) return;
  // An unlimited hold wins over a timed one when both are set.
  if (options_.hold) {
    hold(result);
  } else if (options_.end_hold > 0) {
    hold(result, options_.end_hold);
  }
}

// Keeps the final screen up until a fresh key press, the time limit, a stop signal or a quit. The
// loop redraws about every 15 ms, so the picture follows a resized window.
void WindowHost::hold(const RunResult& result, double seconds) {
  hold_ended_ = false;
  show(result.screen.view(), result.frames);
  const auto start = std::chrono::steady_clock::now();
  const auto past = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
           seconds;
  };
  try {
    while (!hold_ended_ && !past() && stop_signal() == 0) {
      pump_events(nullptr);
      draw();
      SDL_RenderPresent(renderer_.get());
      SDL_Delay(15);
    }
  } catch (const HostQuit&) {
  }
}

// Empties the event queue. With `keys` null no run is listening, and a key press ends the hold
// instead of being sent.
void WindowHost::pump_events(KeyPort* keys) {
  SDL_Event event;
  bool dropped = false;  // the run ends once the events waiting are taken
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_DROPFILE: {
        // Of files dropped together, the first the handler takes plays.
        const std::unique_ptr<char, decltype(&SDL_free)> file(event.drop.file, SDL_free);
        if (!dropped && file) dropped = take_drop(file.get());
        break;
      }
      case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        break;
      case SDL_QUIT:
        throw HostQuit{};
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw HostQuit{};
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The host's own keys are filtered out first, so the show never sees them.
        if (host_key(event.key)) break;
        const bool press = event.type == SDL_KEYDOWN;
        if (keys == nullptr) {
          // Repeats and modifiers don't count: a key still held down from the run must not end the
          // hold at once.
          hold_ended_ |=
              press && event.key.repeat == 0 && !is_modifier_key(event.key.keysym.scancode);
          break;
        }
        const std::string_view name = key_name_of(event.key.keysym.scancode);
        // Keys without a PC name are ignored.
        if (name.empty()) break;
        // A held key's automatic repeats arrive as further presses, as a PC keyboard sends them.
        const auto bytes = press ? key_press_bytes(name) : key_release_bytes(name);
        if (bytes) {
          for (u8 byte : *bytes) keys->send(byte);
        }
        break;
      }
      default:
        break;
    }
  }
  if (dropped) throw HostQuit{};
}

// The handler answers with an empty string when it takes the file, otherwise with the reason for
// refusing, which goes into the title.
bool WindowHost::take_drop(const char* file) {
  if (!drop_handler_) return false;
  const std::string refused = drop_handler_(file);
  if (refused.empty()) return true;
  SDL_SetWindowTitle(window_.get(), (title_ + " - " + refused).c_str());
  return false;
}

// Returns whether the key belongs to the host. host_key_down_ remembers which presses were taken,
// so that the matching release is taken too. With Alt+Enter, if Alt goes up first, Enter's release
// no longer looks like the shortcut, yet the show must not get a release without its press.
bool WindowHost::host_key(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return false;
  if (key.type == SDL_KEYUP) {
    const bool ours = host_key_down_[code];
    host_key_down_[code] = false;
    return ours;
  }
  const bool fullscreen = code == SDL_SCANCODE_F11 || alt_enter(key.keysym);
  const bool screenshot = code == SDL_SCANCODE_F12;
  if (!fullscreen && !screenshot) return false;
  host_key_down_[code] = true;
  // A held key is still swallowed but acts only once; otherwise F11 would flicker between modes.
  if (key.repeat != 0) return true;
  if (fullscreen) toggle_fullscreen();
  if (screenshot) save_screenshot();
  return true;
}

void WindowHost::toggle_fullscreen() {
  // The desktop fullscreen flag includes this bit, so the test covers both kinds.
  const bool now_fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_.get(), now_fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowHost::save_screenshot() {
  // Nothing has been shown yet.
  if (screen_.pixels.empty()) return;
  // Just large enough: a dash, up to ten digits of a 32-bit number, ".png" and the terminator make
  // 16.
  char frame[16];
  std::snprintf(frame, sizeof frame, "-%06u.png", static_cast<unsigned>(screen_frame_));
  const std::string stem = show_path_.empty()  ? "demo"
                           : show_path_ == "-" ? "show"
                                               : show_path_.stem().string();
  // Frame 42 of dir/intro.x becomes dir/intro-000042.png. For standard input and the built-in show
  // the parent path is empty, so the file lands in the current directory.
  const std::filesystem::path path = show_path_.parent_path() / (stem + frame);
  // What the user sees, as a PNG recording at its default size writes it: at the window's
  // aspect, not the 320 × 400 scan-out.
  ScreenScaler scaler(options_.aspect, canvas_size(options_.aspect, kDefaultRecordScale));
  ComposedScreen picture;
  scaler.scale(screen_, picture.pixels);
  picture.width = scaler.canvas().width;
  picture.height = scaler.canvas().height;
  std::string said;
  try {
    write_png(path, picture);
    said = "saved " + path.string();
  } catch (const std::exception& e) {
    said = e.what();  // the show goes on
  }
  std::cerr << "showplayer: " << said << "\n";
  SDL_SetWindowTitle(window_.get(), (title_ + " - " + said).c_str());
}

void WindowHost::show(const VideoState& video, u32 number) {
  ComposeOptions compose;
  compose.blink = options_.blink;
  compose.blink_visible = blink_visible_at(number);
  compose_screen(video, screen_, compose);
  screen_frame_ = number;
  // Unless 4:3 is asked for, the aspect follows the video mode: 1.6 in graphics and 1.8 in text.
  aspect_ = options_.aspect == Aspect::k4by3       ? 4.0 / 3.0
            : video.mode == machine::kGraphicsMode ? 320.0 / 200.0
                                                   : 720.0 / 400.0;
  draw();
  SDL_RenderPresent(renderer_.get());
  ++frames_shown_;
}

// Draws the kept screen into the back buffer without presenting it; the callers present. Textures
// are rebuilt only when their size changes, as when the show switches between text and graphics.
void WindowHost::draw() {
  SDL_Renderer* renderer = renderer_.get();
  const Size source{screen_.width, screen_.height};
  if (source.width == 0) return;
  if (!source_ || !(source == source_size_)) {
    source_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    source.width, source.height));
    if (!source_) throw WindowError(sdl_error("cannot draw in the window"));
    SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
    source_size_ = source;
  }
  SDL_UpdateTexture(source_.get(), nullptr, screen_.pixels.data(), source.width * 4);
  Size output;
  SDL_GetRendererOutputSize(renderer, &output.width, &output.height);
  layout_ = compute_layout(source, output, aspect_, options_.integer_scale);
  // A 320 × 400 screen in a 960 × 720 window at 4:3 is first enlarged to 960 × 800, then shrunk
  // smoothly to 960 × 720.
  if (!scaled_ || !(layout_.scaled == scaled_size_)) {
    scaled_.reset();
    // Without render targets scaled_ stays null, and the source texture is stretched straight to
    // the window with nearest neighbour.
    if (SDL_RenderTargetSupported(renderer)) {
      scaled_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      layout_.scaled.width, layout_.scaled.height));
    }
    if (scaled_) SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeLinear);
    scaled_size_ = layout_.scaled;
  }
  SDL_Texture* last = source_.get();
  if (scaled_) {
    // Sharp pixels first: nearest neighbour to whole multiples of the composed screen.
    SDL_SetRenderTarget(renderer, scaled_.get());
    SDL_RenderCopy(renderer, source_.get(), nullptr, nullptr);
    // Back to the window, or the clear and final copy would go into the texture.
    SDL_SetRenderTarget(renderer, nullptr);
    last = scaled_.get();
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  // Blackens the bars around the picture.
  SDL_RenderClear(renderer);
  const SDL_Rect shown{layout_.x, layout_.y, layout_.shown.width, layout_.shown.height};
  SDL_RenderCopy(renderer, last, nullptr, &shown);
}

ComposedScreen WindowHost::read_back() {
  draw();
  ComposedScreen out;
  SDL_GetRendererOutputSize(renderer_.get(), &out.width, &out.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  // Read before presenting, because the back buffer's contents are undefined afterwards.
  if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                           out.width * 4) != 0) {
    throw WindowError(sdl_error("cannot read the window back"));
  }
  SDL_RenderPresent(renderer_.get());
  return out;
}

}  // namespace sp
