/*
 * Opens the window when constructed, lends it to the session as a frame sink, and after the run
 * closes it and leaves the show's end on standard output. finish() comes last: it empties host_,
 * after which sink() returns null and host() has nothing to refer to.
 */
#include "host/sdl/window_play.h"

#include <unistd.h>

#include <cstdio>

#include "host/end_screen.h"
#include "host/exit_status.h"
#include "host/sdl/window_host.h"

namespace sp {

std::string no_display_message() {
  return "showplayer: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset, or "
         "the display cannot be opened); play with --headless";
}

WindowPlay::WindowPlay(const WindowOptions& options, const std::string& show_path)
    : options_(options), host_(std::make_unique<WindowHost>(options, show_path)) {}

WindowPlay::~WindowPlay() = default;

FrameSink* WindowPlay::sink() {
  return host_.get();
}

int WindowPlay::finish(Session& session, const SessionResult& result) {
  const Pc& pc = session.pc();
  const bool exited = result.end == SessionResult::End::kProgramExit;
  if (exited && options_.hold) host_->hold(pc);
  host_.reset();  // the window closes
  const bool terminal = ::isatty(::fileno(stdout)) != 0;
  // Mode 03h is the 80 × 25 colour text mode, the one screen ansi_text_screen can show here. A run
  // stopped by its frame limit or by the host writes nothing in another mode, while a program exit
  // still leaves its plain output bytes.
  if (terminal && options_.end_screen == EndScreen::kAnsi && pc.video_mode() == 0x03) {
    const std::string screen =
        ansi_text_screen(pc.text_screen(), pc.dac(), pc.cursor_row(), pc.cursor_column());
    std::fwrite(screen.data(), 1, screen.size(), stdout);
  } else if (exited) {
    const auto& out = pc.standard_output();
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  std::fflush(stdout);
  return kExitOk;  // the program's own return code is the trace's exit=
}

}  // namespace sp
