/*
 * Describes the window's command-line options to CLI11 and supplies the help text for the window's
 * own keys. Options with named values draw on the tables of name, value and help below; the others
 * are plain flags. The fields of the caller's WindowOptions are handed on as targets before the
 * command line is parsed, so that object has to outlive the parsing. Its fields drawing,
 * window_scale and end_hold get no option here.
 */
#include "host/window/window_options.h"

#include <CLI/CLI.hpp>

#include "cli/option_values.h"

namespace sp {
namespace {

// The "(default)" in these tables is plain text: it has to agree with the initialisers in
// WindowOptions, which set the real defaults.
const std::vector<Choice<Aspect>> kAspects = {
    {"4:3", Aspect::k4by3, "the picture as a VGA monitor showed it (default)"},
    {"square", Aspect::kSquare, "square pixels: 320 x 200 or 720 x 400, wider than 4:3"},
};

// At 60 Hz the show runs at 60 / 70.086 = 0.856 of its speed, hence the 14%.
const std::vector<Choice<Rate>> kRates = {
    {"show", Rate::kShow,
     "the show's 70.086 frames a second against the clock; on a display of another rate some "
     "frames are shown twice or not at all (default)"},
    {"host", Rate::kHost,
     "one frame per refresh of the display: smooth motion, but the show runs at the display's "
     "speed (at 60 Hz about 14% slower)"},
};

const std::vector<Choice<EndScreen>> kEndScreens = {
    {"ansi", EndScreen::kAnsi,
     "print the final text screen in 24-bit colour when standard output is a terminal "
     "(default)"},
    {"none", EndScreen::kNone, "print only the exit text, as a headless run does"},
};

}  // namespace

std::string window_keys_help() {
  return "In the window: F11 or Alt+Enter (Cmd+Enter on macOS) switches fullscreen, F12 saves the "
         "frame on the screen as SHOWNAME-FRAME.png next to the show (the built-in show's in the "
         "current folder), as --record FILE.png writes it at the window's --aspect; these keys "
         "never reach the show. Closing the window ends the program.";
}

void add_window_options(CLI::App& app, WindowOptions& options) {
  add_choice(app, "--aspect", options.aspect, kAspects,
             "Shape of the picture in the window, in recordings and in F12's screenshots");
  // Multiples of 320 x 200 are exactly 4:3 only when the two factors stand as 5 to 6, so 5 x 320
  // by 6 x 200 = 1600 x 1200 is the smallest. A 960 x 720 window holds 3 x 3, which leaves 120
  // rows black.
  add_plain_flag(app, "--integer-scale", options.integer_scale,
                 "Scale the picture's pixels (320 x 200, or 720 x 400 in text mode) by whole "
                 "numbers only, with black borders: the same number on both axes (960 x 600 in "
                 "the default 960 x 720 window), or exactly 4:3 where the window holds 1600 x 1200 "
                 "or a multiple");
  add_plain_flag(app, "--fullscreen", options.fullscreen,
                 "Start in fullscreen; F11 or Alt+Enter (Cmd+Enter on macOS) switches");
  add_choice(app, "--rate", options.rate, kRates, "Frame rate of the window");
  add_choice(app, "--end-screen", options.end_screen, kEndScreens,
             "What the terminal shows when the window has closed");
  add_plain_flag(app, "--blink", options.blink,
                 "Blink text characters whose attribute has bit 7 set, as the VGA does after its "
                 "mode set, in the window and in recordings: 16 frames shown, 16 hidden, in a "
                 "GIF, a video or a PNG per frame; a single PNG and F12's screenshot show the "
                 "characters (default: bit 7 gives a bright background)");
  add_plain_flag(app, "--hold", options.hold,
                 "Keep the window open on the final text screen until a key other than Shift, Ctrl "
                 "or Alt is pressed or the window is closed");
}

}  // namespace sp
