// The window host: plays a show in real time in an SDL window. In the wait of every frame it
// takes the window's keys, paces the emulation against the clock and shows the newest frame; it
// stays open from one run to the next until it is destroyed.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/frame_pacer.h"
#include "host/window/layout.h"
#include "host/window/notice_band.h"
#include "host/window/window.h"
#include "host/window/window_options.h"
#include "pc/machine.h"
#include "run/host.h"
#include "screen/compose.h"
#include "screen/screen_painter.h"

namespace sp {

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// SDL's video subsystem, started for as long as the object lives.
class SdlVideo {
 public:
  SdlVideo();  // throws WindowError
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo();
};

class WindowHost : public Window {
 public:
  // `show_path` names the window and the screenshots (F12): SHOWDIR/SHOWNAME-FRAME.png, the frame
  // on the screen as `--record FILE.png` writes it; the built-in show's (empty path) and those of
  // a show read from standard input ("-") go to the current folder as demo-FRAME.png and
  // show-FRAME.png. What became of one is said on standard error and in the title.
  WindowHost(const WindowOptions& options, std::filesystem::path show_path);  // throws WindowError
  ~WindowHost() override;

  void set_show(std::filesystem::path show_path) override;
  void set_drop_handler(DropHandler handler) override { drop_handler_ = std::move(handler); }
  void set_host_keys(HostKeys hook) override { host_keys_ = std::move(hook); }
  void set_title(const std::string& title) override;
  void set_notice(const std::string& text) override;
  void show_screen(const VideoState& video, u32 number) override { show(video, number); }
  void idle(int wait_ms) override;

  void begin_run() override;
  void present(const Frame& frame, KeyPort& keys) override;
  // With --hold, a show that exited stays on the screen until a key is pressed; without it, for
  // the options' end_hold seconds.
  void end_run(const RunResult& result) override;

  // Shows the run's last screen until a key other than a modifier is pressed or the window is
  // closed, or for at most `seconds`.
  void hold(const RunResult& result, double seconds = std::numeric_limits<double>::infinity());

  // Without real time every frame is shown and nothing waits (for tests).
  void set_real_time(bool real_time) { real_time_ = real_time; }

  // The window's pixels as they were last drawn (0xAARRGGBB, the window's output size), the
  // notice's band with them.
  ComposedScreen read_back();
  Layout layout() const { return layout_; }
  u32 frames_shown() const { return frames_shown_; }
  // Frames whose picture was drawn again, in part or whole (unchanged ones are not).
  u32 frames_drawn() const { return frames_drawn_; }
  // True when a graphics processor scales the picture, false when it is painted straight into
  // the window.
  bool gpu_drawing() const { return renderer_ != nullptr; }
  SDL_Window* window() const { return window_.get(); }

 private:
  void pump_events(KeyPort* keys, int wait_ms = 0);
  void window_event(const SDL_WindowEvent& event);
  bool host_key(const SDL_KeyboardEvent& key);
  bool take_drop(const char* file);
  void show(const VideoState& video, u32 number);
  void draw(const VideoState& video, const ComposeOptions& compose);
  bool draw_into_window(const VideoState& video, const ComposeOptions& compose);
  bool draw_into_texture(const VideoState& video, const ComposeOptions& compose);
  void present_texture();
  bool lay_out_band(Size output);
  void blit_band(SDL_Surface* into);
  void draw_notice_alone();
  void redraw();
  void toggle_fullscreen();
  void set_fullscreen(bool on);
  void save_screenshot();

  WindowOptions options_;
  std::filesystem::path show_path_;
  std::string title_;
  DropHandler drop_handler_;
  HostKeys host_keys_;
  SdlVideo video_;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  // Without a window manager the host makes the window fullscreen itself: borderless, over the
  // whole display, and back to its place before (windowed_, while fullscreen).
  bool own_fullscreen_ = false;
  std::optional<SDL_Rect> windowed_;
  // With a graphics processor: the picture at whole multiples in a texture, which the renderer
  // scales smoothly to the size shown in one draw. Without one, no renderer: the picture is
  // painted into the window's own surface.
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> texture_;
  std::vector<u32> texture_pixels_;
  Size texture_size_;
  SDL_Surface* surface_ = nullptr;                   // the window's, owned by SDL
  std::unique_ptr<SDL_Surface, SdlDeleter> shadow_;  // for a window surface of another format
  std::vector<SDL_Rect> changed_;                    // the parts of it drawn this frame
  ScreenPainter painter_;
  bool paint_everything_ = true;  // the pixels drawn before are gone (a new size, say)
  bool present_again_ = false;    // the window lost what it showed (exposed)
  Layout layout_;
  // The notice and its band, laid out for the window's size (band_window_); over the picture
  // in the window's surface, or from a texture of its own over the picture's.
  std::string notice_;
  NoticeBand band_;
  Size band_window_;
  std::unique_ptr<SDL_Surface, SdlDeleter> band_surface_;
  std::unique_ptr<SDL_Texture, SdlDeleter> band_texture_;
  bool notice_alone_shown_ = false;  // before the first frame: the band on black is on the screen
  double aspect_ = 4.0 / 3.0;
  ComposedScreen screen_;
  u32 screen_frame_ = 0;
  u32 frames_shown_ = 0;
  u32 frames_drawn_ = 0;
  std::optional<u32> last_presented_;  // the number of the frame presented last in this run
  bool real_time_ = true;
  bool hold_ended_ = false;
  std::array<bool, SDL_NUM_SCANCODES> host_key_down_{};  // their releases stay with the host
  FramePacer pacer_;
};

}  // namespace sp
