#include "host/window/window_options.h"

#include <CLI/CLI.hpp>
#include <map>

namespace sp {
namespace {

// Each choice with what it gives, so that --help and the code cannot disagree.
template <typename T>
struct Choice {
  std::string name;
  T value;
  std::string help;
};

const std::vector<Choice<Aspect>> kAspects = {
    {"4:3", Aspect::k4by3, "the picture as a VGA monitor showed it (default)"},
    {"square", Aspect::kSquare, "square pixels: 320 x 200 or 720 x 400, wider than 4:3"},
};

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

template <typename T>
CLI::Option* add_choice(CLI::App& app, const std::string& flag, T& value,
                        const std::vector<Choice<T>>& choices, const std::string& what) {
  std::string help = what + ":";
  std::string names;
  std::string placeholder;
  for (const auto& c : choices) {
    help += "\n  " + c.name + ": " + c.help;
    names += (names.empty() ? "" : " or ") + c.name;
    placeholder += (placeholder.empty() ? "" : "|") + c.name;
  }
  // The choice's name becomes the enum's number; anything else is named in the message.
  auto to_value = [choices, names](std::string& in) -> std::string {
    for (const auto& c : choices) {
      if (in == c.name) {
        in = std::to_string(static_cast<int>(c.value));
        return "";
      }
    }
    throw CLI::ValidationError(in + ": write " + names);
  };
  return app.add_option(flag, value, help)
      ->transform(CLI::Validator(to_value, "", "choice"))
      ->option_text(placeholder);
}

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
  app.add_flag("--integer-scale", options.integer_scale,
               "Scale the picture's pixels (320 x 200, or 720 x 400 in text mode) by whole "
               "numbers only, with black borders: the same number on both axes (960 x 600 in "
               "the default 960 x 720 window), or exactly 4:3 where the window holds 1600 x 1200 "
               "or a multiple");
  app.add_flag("--fullscreen", options.fullscreen,
               "Start in fullscreen; F11 or Alt+Enter (Cmd+Enter on macOS) switches");
  add_choice(app, "--rate", options.rate, kRates, "Frame rate of the window");
  add_choice(app, "--end-screen", options.end_screen, kEndScreens,
             "What the terminal shows when the window has closed");
  app.add_flag("--blink", options.blink,
               "Blink text characters whose attribute has bit 7 set, as the VGA does after its "
               "mode set (default: bit 7 gives a bright background)");
  app.add_flag("--hold", options.hold,
               "Keep the window open on the final text screen until a key other than Shift, Ctrl "
               "or Alt is pressed or the window is closed");
}

}  // namespace sp
