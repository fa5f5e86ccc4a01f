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
#include <stdexcept>
#include <string>

#include "host/frame_pacer.h"
#include "host/host.h"
#include "host/sdl/layout.h"
#include "host/sdl/window_options.h"
#include "pc/machine.h"
#include "screen/compose.h"

namespace sp {

class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a window can be opened: a display server is named (DISPLAY or WAYLAND_DISPLAY, on
// the systems that have them) and SDL's video starts on a driver that shows something (not its
// offscreen or dummy driver).
bool display_available();

// The message when no window can be opened (display_available() said no).
std::string no_display_message();

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// SDL's video subsystem, started for as long as the object lives.
class SdlVideo {
 public:
  SdlVideo();  // throws WindowError
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo();
};

class WindowHost : public Host {
 public:
  // `show_path` names the window and the screenshots (F12): SHOWDIR/SHOWNAME-FRAME.png, the frame
  // on the screen as `--record FILE.png` writes it; the built-in show's (empty path) and those of
  // a show read from standard input ("-") go to the current folder as demo-FRAME.png and
  // show-FRAME.png. What became of one is said on standard error and in the title.
  WindowHost(const WindowOptions& options, std::filesystem::path show_path);  // throws WindowError
  ~WindowHost() override;

  // The show the next run plays, which names the title and the screenshots from then on.
  void set_show(std::filesystem::path show_path);

  // What becomes of a file dropped on the window: the handler returns an empty text when that
  // file plays next, and the run ends at once as if the window were closed (the window stays
  // open); else a short reason, which the title shows while the run goes on. Without a handler,
  // drops are ignored.
  using DropHandler = std::function<std::string(const std::filesystem::path& file)>;
  void set_drop_handler(DropHandler handler) { drop_handler_ = std::move(handler); }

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

  // The window's pixels as the renderer last drew them (0xAARRGGBB, the window's output size).
  ComposedScreen read_back();
  Layout layout() const { return layout_; }
  u32 frames_shown() const { return frames_shown_; }
  SDL_Window* window() const { return window_.get(); }

 private:
  void pump_events(KeyPort* keys);
  bool host_key(const SDL_KeyboardEvent& key);
  bool take_drop(const char* file);
  void show(const VideoState& video, u32 number);
  void draw();
  void toggle_fullscreen();
  void save_screenshot();

  WindowOptions options_;
  std::filesystem::path show_path_;
  std::string title_;
  DropHandler drop_handler_;
  SdlVideo video_;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> source_;  // the composed screen, 1:1
  std::unique_ptr<SDL_Texture, SdlDeleter> scaled_;  // times whole numbers, nearest neighbour
  Size source_size_;
  Size scaled_size_;
  Layout layout_;
  double aspect_ = 4.0 / 3.0;
  ComposedScreen screen_;
  u32 screen_frame_ = 0;
  u32 frames_shown_ = 0;
  bool real_time_ = true;
  bool hold_ended_ = false;
  std::array<bool, SDL_NUM_SCANCODES> host_key_down_{};  // their releases stay with the host
  FramePacer pacer_;
};

}  // namespace sp
