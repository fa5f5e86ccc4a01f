// A show in the window, from the command line's side: open the window, let the session play
// into it, then close it and leave the end on standard output.
#pragma once

#include <memory>
#include <string>

#include "host/sdl/window_options.h"
#include "host/session.h"

namespace sp {

class WindowHost;

// The message when no window can be opened (display_available() said no).
std::string no_display_message();

class WindowPlay {
 public:
  WindowPlay(const WindowOptions& options, const std::string& show_path);  // throws WindowError
  ~WindowPlay();

  FrameSink* sink();
  WindowHost& host() { return *host_; }

  // After the run: holds the final screen if asked, closes the window and writes the end to
  // standard output (the final text screen in colour on a terminal, else the exit text bytes).
  // Returns the exit status.
  int finish(Session& session, const SessionResult& result);

 private:
  WindowOptions options_;
  std::unique_ptr<WindowHost> host_;
};

}  // namespace sp
