// How the window shows the show: the presentation settings, each with its help text, and the
// command-line options that set them.
#pragma once

#include "screen/scale.h"

#include <string>

namespace CLI {
class App;
}

namespace sp {

enum class Rate { kShow, kHost };
enum class EndScreen { kAnsi, kNone };
// How the window draws: chosen for the machine (a graphics processor scales a texture; without
// one the picture is painted straight into the window), or one of the two whatever the machine.
enum class Drawing { kAuto, kGpu, kSoftware };

struct WindowOptions {
  Aspect aspect = Aspect::k4by3;
  bool integer_scale = false;
  bool fullscreen = false;
  Rate rate = Rate::kShow;
  EndScreen end_screen = EndScreen::kAnsi;
  bool hold = false;
  bool blink = false;  // blink attribute bit 7 characters, as the VGA does after its mode set
  // Without --hold: seconds the final text screen stays after the show has exited (the front end
  // sets --end-hold's when standard output is not a terminal, a desktop launch).
  double end_hold = 0;
  int window_scale = 3;  // the window at start: 3 × 320 × 240 (960 × 720)
  Drawing drawing = Drawing::kAuto;
};

// What the window's own keys do, for the end of --help.
std::string window_keys_help();

// Adds --aspect, --integer-scale, --fullscreen, --rate, --end-screen and --hold.
void add_window_options(CLI::App& app, WindowOptions& options);

}  // namespace sp
