// The window host as the front end sees it, with nothing of SDL: whether a window can be opened,
// and one opened as a Host (host/sdl/window_host.h has the class itself).
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/host.h"
#include "host/sdl/window_options.h"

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

// A window for the show at `show_path` (its screenshots go beside it). Throws WindowError.
std::unique_ptr<Host> open_window(const WindowOptions& options,
                                  const std::filesystem::path& show_path);

}  // namespace sp
