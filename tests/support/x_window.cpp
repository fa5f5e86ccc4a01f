/*
 * Asks the X server, through the native handles SDL gives, for a window's size.
 */
#include "support/x_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace sp::test {

Size x_window_size(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the version filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  // Waits until the server has processed the requests sent before.
  XSync(info.info.x11.display, False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
    return {};
  }
  return {attributes.width, attributes.height};
}

}  // namespace sp::test
