// The window host as the front end sees it, with nothing of SDL: whether a window can be opened,
// and one opened as a Host. Its folder: the SDL class (window_host.h), the presentation settings
// and their options (window_options.h), where the picture goes in the window (layout.h), the keys
// by their place (sdl_keys.h), the notice over the picture (notice_band.h), and the painter of the
// picture into pixels, which knows nothing of SDL (screen_painter.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/window/window_options.h"
#include "run/host.h"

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

// The window as a host that outlives runs: it plays one show after another, as files are
// dropped on it.
class Window : public Host {
 public:
  // The show the next run plays, which names the title and the screenshots from then on.
  virtual void set_show(std::filesystem::path show_path) = 0;

  // What becomes of a file dropped on the window: the handler returns an empty text when that
  // file plays next, and the run ends at once as if the window were closed (the window stays
  // open); else a short reason, which the title shows while the run goes on. Without a handler,
  // drops are ignored.
  using DropHandler = std::function<std::string(const std::filesystem::path& file)>;
  virtual void set_drop_handler(DropHandler handler) = 0;

  // The keys a front end takes for itself (a live preview's Pause and steps). While a hook is
  // set, every press of a key but the window's own goes to it first, by the name the emulated
  // keyboard gives the key at its place on the keyboard (run/key_list.h: "pause", "period",
  // "home"), with whether it is a held key's repeat. A press the hook takes (it returns true) is
  // the front end's: neither it nor its release reaches the show, as F11 and F12 never do.
  // Without a hook every such key is the show's.
  using HostKeys = std::function<bool(std::string_view key, bool repeat)>;
  virtual void set_host_keys(HostKeys hook) = 0;

  // The whole title from now on, until set_show or set_title again.
  virtual void set_title(const std::string& title) = 0;

  // A notice for the viewer over the picture (a live preview's failed build), in a band across
  // the bottom of the window (notice_band.h), until it is set again; an empty text takes it
  // away. The band is the window's own: the frames shown and the screenshots have none of it.
  virtual void set_notice(const std::string& text) = 0;

  // Outside a run's frames: shows `video` as frame `number` (a finished run's last screen).
  virtual void show_screen(const VideoState& video, u32 number) = 0;

  // While no frame is being presented (a preview paused, or holding a finished run's screen):
  // takes the window's events for up to `wait_ms`. The host's keys act and the show's are
  // dropped; the picture is drawn again where the window lost it; the frame presented next
  // starts the clock again. Throws HostQuit when the window is closed.
  virtual void idle(int wait_ms) = 0;
};

// A window for the show at `show_path` (its screenshots go beside it). Throws WindowError.
std::unique_ptr<Window> open_window(const WindowOptions& options,
                                    const std::filesystem::path& show_path);

}  // namespace sp
