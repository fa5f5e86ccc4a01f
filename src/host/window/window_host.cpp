#include "host/window/window_host.h"
#include "run/stop_signals.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#if defined(SHOWPLAYER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "files/png_file.h"
#include "host/window/sdl_keys.h"
#include "run/key_list.h"
#include "screen/cp437_font.h"

namespace sp {
namespace {

std::string sdl_error(const std::string& what) {
  return what + ": " + SDL_GetError();
}

bool alt_enter(const SDL_Keysym& key) {
  if (key.scancode != SDL_SCANCODE_RETURN && key.scancode != SDL_SCANCODE_KP_ENTER) return false;
#ifdef __APPLE__
  return (key.mod & KMOD_GUI) != 0;
#else
  return (key.mod & KMOD_ALT) != 0;
#endif
}

// Standard error goes nowhere while it lives. Libraries print there as SDL starts its video and
// makes a window: libwayland's "XDG_RUNTIME_DIR is invalid or not set" when SDL tries Wayland
// after a DISPLAY whose server is gone, Mesa's loader as it looks for a driver. What matters of
// a failure, SDL's error says in the program's own message.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::cerr.flush();
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// Whether a window manager runs on the display. On a bare X server (Xvfb, say) nobody resizes a
// window that asks for fullscreen, though SDL then draws as if it had been; there the window
// host makes the window fullscreen itself.
bool window_manager_running() {
#if defined(SHOWPLAYER_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return true;
  // An EWMH window manager names itself on the root window.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool running =
      check != None &&
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return running;
#else
  return true;
#endif
}

// Whether the display server may draw with a graphics processor. An X server that offers no
// direct rendering (neither DRI3 nor DRI2 nor NVIDIA's GLX), such as Xvfb, has OpenGL only
// from a software rasteriser; asking OpenGL would load that rasteriser, tens of megabytes, only
// to learn it.
bool display_may_have_gpu(SDL_Window* window) {
#if defined(SHOWPLAYER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return true;
  }
  return false;
#else
  (void)window;
  return true;
#endif
}

// Whether a renderer does its work on the processor: SDL's own software renderer, or OpenGL
// from one of Mesa's software rasterisers (or with no renderer name to tell).
bool drawn_by_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  const std::string_view name = info.name;
  if (name == "software") return true;
  if (!name.starts_with("opengl")) return false;  // Direct3D, Metal, ...
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* gl_renderer = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
  if (gl_renderer == nullptr) return true;
  const std::string_view gl = reinterpret_cast<const char*>(gl_renderer);
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast"}) {
    if (gl.find(software) != std::string_view::npos) return true;
  }
  return false;
}

// How the window composes a frame: the blink setting, in the frame's blink phase.
ComposeOptions compose_options_at(const WindowOptions& options, u32 frame) {
  ComposeOptions compose;
  compose.blink = options.blink;
  compose.blink_visible = blink_visible_at(frame);
  return compose;
}

// The scan-out the painter draws from: 320 or 720 pixels wide, 400 lines.
Size scan_out_size(const VideoState& video) {
  return {video.mode == machine::kGraphicsMode ? kMode13Width : kTextWidth, kScanLines};
}

}  // namespace

bool display_available() {
#if defined(__unix__) && !defined(__APPLE__)
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
#endif
  try {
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

std::unique_ptr<Window> open_window(const WindowOptions& options,
                                    const std::filesystem::path& show_path) {
  return std::make_unique<WindowHost>(options, show_path);
}

SdlVideo::SdlVideo() {
  // SDL would turn SIGINT and SIGTERM into a quit event, a normal end of the run; they end the
  // program by the signal as in every host (run/stop_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(sdl_error("cannot open a window (SDL video)"));
  }
}

SdlVideo::~SdlVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowHost::WindowHost(const WindowOptions& options, std::filesystem::path show_path)
    : options_(options), show_path_(std::move(show_path)) {
  const int scale = std::max(1, options_.window_scale);
  const int height = options_.aspect == Aspect::k4by3 ? 240 : 200;
  own_fullscreen_ = !window_manager_running();
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options_.fullscreen && !own_fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  set_show(show_path_);
  const QuietStandardError quiet;  // while the window and its renderer are made
  window_.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 machine::kScreenWidth * scale, height * scale, flags));
  if (!window_) throw WindowError(sdl_error("cannot open a window"));
  if (options_.fullscreen && own_fullscreen_) set_fullscreen(true);
  SDL_SetWindowMinimumSize(window_.get(), machine::kScreenWidth, machine::kScreenHeight);
  // The window's surface is its own pixels (shared memory with an X server), not a texture of
  // an OpenGL renderer that SDL would make for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool software_asked = driver != nullptr && std::strcmp(driver, "software") == 0;
  const bool try_gpu =
      options_.drawing == Drawing::kGpu || (options_.drawing == Drawing::kAuto && !software_asked &&
                                            display_may_have_gpu(window_.get()));
  if (try_gpu) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                       SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (!renderer_ && options_.drawing == Drawing::kGpu) {
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer_ && options_.drawing == Drawing::kGpu) {
      throw WindowError(sdl_error("cannot draw in the window"));
    }
    if (renderer_ && options_.drawing == Drawing::kAuto && drawn_by_processor(renderer_.get())) {
      renderer_.reset();
    }
  }
  if (!renderer_ && SDL_GetWindowSurface(window_.get()) == nullptr) {
    throw WindowError(sdl_error("cannot draw in the window"));
  }
  if (options_.rate == Rate::kHost) {
    SDL_DisplayMode mode;
    const bool known = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0;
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
  title_ = "showplayer: " + name;
  if (window_) SDL_SetWindowTitle(window_.get(), title_.c_str());
}

void WindowHost::set_title(const std::string& title) {
  title_ = title;
  SDL_SetWindowTitle(window_.get(), title_.c_str());
}

void WindowHost::set_notice(const std::string& text) {
  if (text == notice_) return;
  notice_ = text;
  band_window_ = {};         // laid out again as it is next drawn
  paint_everything_ = true;  // the picture again where the band was
  notice_alone_shown_ = false;
  redraw();
}

void WindowHost::begin_run() {
  pacer_.restart();
  last_presented_.reset();
}

void WindowHost::present(const Frame& frame, KeyPort& keys) {
  // A frame that does not follow the one before (a preview went ahead) starts the clock again.
  if (last_presented_ && frame.number != *last_presented_ + 1) pacer_.restart();
  last_presented_ = frame.number;
  pump_events(&keys);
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
  if (options_.hold) {
    hold(result);
  } else if (options_.end_hold > 0) {
    hold(result, options_.end_hold);
  }
}

void WindowHost::hold(const RunResult& result, double seconds) {
  hold_ended_ = false;
  show(result.screen.view(), result.frames);
  const auto start = std::chrono::steady_clock::now();
  const auto seconds_left = [&] {
    return seconds -
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    // The picture stands still: drawn again only when the window asks for it.
    for (double left = seconds_left(); !hold_ended_ && left > 0 && stop_signal() == 0;
         left = seconds_left()) {
      pump_events(nullptr, static_cast<int>(std::clamp(left * 1000, 1.0, 500.0)));
      redraw();
    }
  } catch (const HostQuit&) {
  }
}

void WindowHost::idle(int wait_ms) {
  pump_events(nullptr, wait_ms);
  redraw();
  pacer_.restart();
}

// Takes the events that are waiting; with `wait_ms`, waits that long for the first.
void WindowHost::pump_events(KeyPort* keys, int wait_ms) {
  SDL_Event event;
  bool dropped = false;  // the run ends once the events waiting are taken
  int have = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) : SDL_PollEvent(&event);
  for (; have != 0; have = SDL_PollEvent(&event)) {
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
        window_event(event.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (host_key(event.key)) break;
        const bool press = event.type == SDL_KEYDOWN;
        if (keys == nullptr) {
          hold_ended_ |=
              press && event.key.repeat == 0 && !is_modifier_key(event.key.keysym.scancode);
          break;
        }
        const std::string_view name = key_name_of(event.key.keysym.scancode);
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

bool WindowHost::take_drop(const char* file) {
  if (!drop_handler_) return false;
  const std::string refused = drop_handler_(file);
  if (refused.empty()) return true;
  SDL_SetWindowTitle(window_.get(), (title_ + " - " + refused).c_str());
  return false;
}

void WindowHost::window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      throw HostQuit{};
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      paint_everything_ = true;
      notice_alone_shown_ = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      present_again_ = true;
      notice_alone_shown_ = false;
      break;
    default:
      break;
  }
}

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
  if (fullscreen || screenshot) {
    host_key_down_[code] = true;
    if (key.repeat == 0 && fullscreen) toggle_fullscreen();
    if (key.repeat == 0 && screenshot) save_screenshot();
    return true;
  }
  // The front end's own keys, where its hook takes them.
  const std::string_view name = key_name_of(code);
  if (!host_keys_ || name.empty() || !host_keys_(name, key.repeat != 0)) return false;
  host_key_down_[code] = true;
  return true;
}

void WindowHost::toggle_fullscreen() {
  set_fullscreen(own_fullscreen_
                     ? !windowed_.has_value()
                     : (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0);
}

void WindowHost::set_fullscreen(bool on) {
  SDL_Window* window = window_.get();
  if (!own_fullscreen_) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  if (on == windowed_.has_value()) return;
  if (on) {
    SDL_Rect display;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) != 0) return;
    SDL_Rect place;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    windowed_ = place;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
  } else {
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed_->w, windowed_->h);
    SDL_SetWindowPosition(window, windowed_->x, windowed_->y);
    windowed_.reset();
  }
}

void WindowHost::save_screenshot() {
  if (frames_shown_ == 0) return;
  // A still shows the characters that blink, as a single --record FILE.png does.
  ComposeOptions compose = compose_options_at(options_, screen_frame_);
  compose.blink_visible = true;
  compose_screen(painter_.painted().view(), screen_, compose);
  char frame[16];
  std::snprintf(frame, sizeof frame, "-%06u.png", static_cast<unsigned>(screen_frame_));
  const std::string stem = show_path_.empty()  ? "demo"
                           : show_path_ == "-" ? "show"
                                               : show_path_.stem().string();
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
  screen_frame_ = number;
  aspect_ = options_.aspect == Aspect::k4by3       ? 4.0 / 3.0
            : video.mode == machine::kGraphicsMode ? 320.0 / 200.0
                                                   : 720.0 / 400.0;
  draw(video, compose_options_at(options_, number));
  ++frames_shown_;
}

// Draws what changed since the frame drawn before, and shows it.
void WindowHost::draw(const VideoState& video, const ComposeOptions& compose) {
  const bool drawn =
      renderer_ ? draw_into_texture(video, compose) : draw_into_window(video, compose);
  if (drawn) ++frames_drawn_;
}

bool WindowHost::draw_into_window(const VideoState& video, const ComposeOptions& compose) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) throw WindowError(sdl_error("cannot draw in the window"));
  const Size output{surface->w, surface->h};
  layout_ = compute_layout(scan_out_size(video), output, aspect_, options_.integer_scale);
  const Uint32 format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  if (surface != surface_) {
    surface_ = surface;
    paint_everything_ = true;
    shadow_.reset();
    if (!direct) {
      shadow_.reset(SDL_CreateRGBSurfaceWithFormat(0, output.width, output.height, 32,
                                                   SDL_PIXELFORMAT_ARGB8888));
      if (!shadow_) throw WindowError(sdl_error("cannot draw in the window"));
    }
  }
  SDL_Surface* into = direct ? surface : shadow_.get();
  const bool everything = lay_out_band(output) || paint_everything_;
  if (everything) SDL_FillRect(into, nullptr, SDL_MapRGB(into->format, 0, 0, 0));
  if (SDL_MUSTLOCK(into)) SDL_LockSurface(into);
  const PaintTarget target{static_cast<u32*>(into->pixels),
                           into->pitch / 4,
                           output,
                           {layout_.x, layout_.y, layout_.shown.width, layout_.shown.height}};
  const RowSpan rows = painter_.paint(video, compose, target, everything);
  if (SDL_MUSTLOCK(into)) SDL_UnlockSurface(into);
  // The band again over the rows of the picture painted under it.
  const bool band_over = band_surface_ && (everything || rows.end > band_.rect.y);
  if (band_over) blit_band(into);
  paint_everything_ = false;
  if (rows.empty() && !everything && !present_again_) return false;
  // Only the parts that changed go to the display, unless it needs the whole window.
  changed_.clear();
  if (everything || present_again_) {
    changed_.push_back({0, 0, output.width, output.height});
  } else {
    for (const Rect& r : painter_.changed_rects())
      changed_.push_back({r.x, r.y, r.width, r.height});
    if (band_over) changed_.push_back({0, band_.rect.y, band_.rect.width, band_.rect.height});
  }
  present_again_ = false;
  if (!direct) {
    for (SDL_Rect r : changed_) SDL_BlitSurface(into, &r, surface, &r);
  }
  SDL_UpdateWindowSurfaceRects(window_.get(), changed_.data(), static_cast<int>(changed_.size()));
  return true;
}

bool WindowHost::draw_into_texture(const VideoState& video, const ComposeOptions& compose) {
  SDL_Renderer* renderer = renderer_.get();
  Size output;
  SDL_GetRendererOutputSize(renderer, &output.width, &output.height);
  layout_ = compute_layout(scan_out_size(video), output, aspect_, options_.integer_scale);
  if (lay_out_band(output)) present_again_ = true;
  if (!texture_ || !(layout_.scaled == texture_size_)) {
    texture_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, layout_.scaled.width,
                                     layout_.scaled.height));
    if (!texture_) throw WindowError(sdl_error("cannot draw in the window"));
    // Whole multiples are sharp by themselves; the one smooth step is to the size shown.
    SDL_SetTextureScaleMode(texture_.get(), layout_.scaled == layout_.shown ? SDL_ScaleModeNearest
                                                                            : SDL_ScaleModeLinear);
    texture_size_ = layout_.scaled;
    texture_pixels_.assign(std::size_t(texture_size_.width) * texture_size_.height, 0);
    paint_everything_ = true;
  }
  const PaintTarget target{texture_pixels_.data(),
                           texture_size_.width,
                           texture_size_,
                           {0, 0, texture_size_.width, texture_size_.height}};
  RowSpan rows = painter_.paint(video, compose, target, paint_everything_);
  if (paint_everything_) rows = {0, texture_size_.height};
  paint_everything_ = false;
  if (rows.empty() && !present_again_) return false;
  present_again_ = false;
  if (!rows.empty()) {
    // Once a frame, only the rows that changed.
    const SDL_Rect changed{0, rows.first, texture_size_.width, rows.end - rows.first};
    SDL_UpdateTexture(texture_.get(), &changed,
                      &texture_pixels_[std::size_t(rows.first) * texture_size_.width],
                      texture_size_.width * 4);
  }
  present_texture();
  SDL_RenderPresent(renderer);
  return true;
}

void WindowHost::present_texture() {
  SDL_Renderer* renderer = renderer_.get();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect shown{layout_.x, layout_.y, layout_.shown.width, layout_.shown.height};
  if (texture_) SDL_RenderCopy(renderer, texture_.get(), nullptr, &shown);
  if (band_.rect.height == 0) return;
  if (!band_texture_) {
    band_texture_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, band_.rect.width,
                                          band_.rect.height));
    if (!band_texture_) throw WindowError(sdl_error("cannot draw in the window"));
    SDL_UpdateTexture(band_texture_.get(), nullptr, band_.pixels.data(), band_.rect.width * 4);
  }
  const SDL_Rect band{band_.rect.x, band_.rect.y, band_.rect.width, band_.rect.height};
  SDL_RenderCopy(renderer, band_texture_.get(), nullptr, &band);
}

// Lays the notice's band out for a window of `output` pixels, where it was laid out for another
// size or the notice changed; true when it did.
bool WindowHost::lay_out_band(Size output) {
  if (output == band_window_) return false;
  band_window_ = output;
  band_texture_.reset();
  band_surface_.reset();
  band_ = paint_notice(notice_, output);
  if (band_.rect.height > 0 && !renderer_) {
    band_surface_.reset(
        SDL_CreateRGBSurfaceWithFormatFrom(band_.pixels.data(), band_.rect.width, band_.rect.height,
                                           32, band_.rect.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!band_surface_) throw WindowError(sdl_error("cannot draw in the window"));
    SDL_SetSurfaceBlendMode(band_surface_.get(), SDL_BLENDMODE_NONE);
  }
  return true;
}

void WindowHost::blit_band(SDL_Surface* into) {
  SDL_Rect at{band_.rect.x, band_.rect.y, band_.rect.width, band_.rect.height};
  SDL_BlitSurface(band_surface_.get(), nullptr, into, &at);
}

// Before the first frame: the notice's band on a black window.
void WindowHost::draw_notice_alone() {
  if (renderer_) {
    Size output;
    SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
    lay_out_band(output);
    present_texture();
    SDL_RenderPresent(renderer_.get());
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) throw WindowError(sdl_error("cannot draw in the window"));
    lay_out_band({surface->w, surface->h});
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (band_surface_) blit_band(surface);
    SDL_UpdateWindowSurface(window_.get());
  }
  notice_alone_shown_ = true;
  present_again_ = false;
}

// The last frame again, where the window lost it or changed its size.
void WindowHost::redraw() {
  if (frames_shown_ == 0) {
    if (!notice_alone_shown_ && (!notice_.empty() || band_.rect.height > 0)) draw_notice_alone();
    return;
  }
  if (!paint_everything_ && !present_again_) return;
  draw(painter_.painted().view(), compose_options_at(options_, screen_frame_));
}

ComposedScreen WindowHost::read_back() {
  ComposedScreen out;
  if (!renderer_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) throw WindowError(sdl_error("cannot read the window back"));
    out.width = surface->w;
    out.height = surface->h;
    out.pixels.resize(std::size_t(out.width) * out.height);
    if (SDL_ConvertPixels(out.width, out.height, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                          out.width * 4) != 0) {
      throw WindowError(sdl_error("cannot read the window back"));
    }
    for (u32& pixel : out.pixels) pixel |= 0xFF000000u;
    return out;
  }
  present_texture();
  SDL_GetRendererOutputSize(renderer_.get(), &out.width, &out.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                           out.width * 4) != 0) {
    throw WindowError(sdl_error("cannot read the window back"));
  }
  SDL_RenderPresent(renderer_.get());
  return out;
}

}  // namespace sp
