/*
 * Turns SDL's physical key positions into the key names that the window host hands to a front
 * end's hook and to the key byte functions, and sorts out the keys that count as modifiers. The
 * two lookups share no state and neither depends on the other, so a key can be a modifier and
 * still have no name.
 */
#include "host/window/sdl_keys.h"

#include <utility>

namespace sp {
namespace {

// Scancodes stand for places, not for the letters printed there: on a French AZERTY keyboard the
// key marked A is SDL_SCANCODE_Q and gives "q". The names must be spelled as key_press_bytes and
// key_release_bytes know them, since pump_events sends nothing for a name that yields no bytes.
constexpr std::pair<SDL_Scancode, std::string_view> kKeys[] = {
    {SDL_SCANCODE_ESCAPE, "esc"},
    {SDL_SCANCODE_1, "1"},
    {SDL_SCANCODE_2, "2"},
    {SDL_SCANCODE_3, "3"},
    {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"},
    {SDL_SCANCODE_6, "6"},
    {SDL_SCANCODE_7, "7"},
    {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"},
    {SDL_SCANCODE_0, "0"},
    {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_TAB, "tab"},
    {SDL_SCANCODE_Q, "q"},
    {SDL_SCANCODE_W, "w"},
    {SDL_SCANCODE_E, "e"},
    {SDL_SCANCODE_R, "r"},
    {SDL_SCANCODE_T, "t"},
    {SDL_SCANCODE_Y, "y"},
    {SDL_SCANCODE_U, "u"},
    {SDL_SCANCODE_I, "i"},
    {SDL_SCANCODE_O, "o"},
    {SDL_SCANCODE_P, "p"},
    {SDL_SCANCODE_LEFTBRACKET, "lbracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rbracket"},
    {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_LCTRL, "lctrl"},
    {SDL_SCANCODE_A, "a"},
    {SDL_SCANCODE_S, "s"},
    {SDL_SCANCODE_D, "d"},
    {SDL_SCANCODE_F, "f"},
    {SDL_SCANCODE_G, "g"},
    {SDL_SCANCODE_H, "h"},
    {SDL_SCANCODE_J, "j"},
    {SDL_SCANCODE_K, "k"},
    {SDL_SCANCODE_L, "l"},
    {SDL_SCANCODE_SEMICOLON, "semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "quote"},
    {SDL_SCANCODE_GRAVE, "backquote"},
    {SDL_SCANCODE_LSHIFT, "lshift"},
    {SDL_SCANCODE_BACKSLASH, "backslash"},
    {SDL_SCANCODE_Z, "z"},
    {SDL_SCANCODE_X, "x"},
    {SDL_SCANCODE_C, "c"},
    {SDL_SCANCODE_V, "v"},
    {SDL_SCANCODE_B, "b"},
    {SDL_SCANCODE_N, "n"},
    {SDL_SCANCODE_M, "m"},
    {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},
    {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_RSHIFT, "rshift"},
    {SDL_SCANCODE_KP_MULTIPLY, "kp-multiply"},
    {SDL_SCANCODE_LALT, "lalt"},
    {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_CAPSLOCK, "capslock"},
    {SDL_SCANCODE_F1, "f1"},
    {SDL_SCANCODE_F2, "f2"},
    {SDL_SCANCODE_F3, "f3"},
    {SDL_SCANCODE_F4, "f4"},
    {SDL_SCANCODE_F5, "f5"},
    {SDL_SCANCODE_F6, "f6"},
    {SDL_SCANCODE_F7, "f7"},
    {SDL_SCANCODE_F8, "f8"},
    {SDL_SCANCODE_F9, "f9"},
    {SDL_SCANCODE_F10, "f10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "numlock"},
    {SDL_SCANCODE_SCROLLLOCK, "scrolllock"},
    {SDL_SCANCODE_KP_7, "kp7"},
    {SDL_SCANCODE_KP_8, "kp8"},
    {SDL_SCANCODE_KP_9, "kp9"},
    {SDL_SCANCODE_KP_MINUS, "kp-minus"},
    {SDL_SCANCODE_KP_4, "kp4"},
    {SDL_SCANCODE_KP_5, "kp5"},
    {SDL_SCANCODE_KP_6, "kp6"},
    {SDL_SCANCODE_KP_PLUS, "kp-plus"},
    {SDL_SCANCODE_KP_1, "kp1"},
    {SDL_SCANCODE_KP_2, "kp2"},
    {SDL_SCANCODE_KP_3, "kp3"},
    {SDL_SCANCODE_KP_0, "kp0"},
    {SDL_SCANCODE_KP_PERIOD, "kp-period"},
    {SDL_SCANCODE_F11, "f11"},
    {SDL_SCANCODE_F12, "f12"},
    {SDL_SCANCODE_KP_ENTER, "kp-enter"},
    {SDL_SCANCODE_RCTRL, "rctrl"},
    {SDL_SCANCODE_KP_DIVIDE, "kp-divide"},
    {SDL_SCANCODE_RALT, "ralt"},
    {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_UP, "up"},
    {SDL_SCANCODE_PAGEUP, "pgup"},
    {SDL_SCANCODE_LEFT, "left"},
    {SDL_SCANCODE_RIGHT, "right"},
    {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_DOWN, "down"},
    {SDL_SCANCODE_PAGEDOWN, "pgdn"},
    {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_DELETE, "delete"},
    {SDL_SCANCODE_PAUSE, "pause"},
};

}  // namespace

// Searches the table from the top. The view returned points at a string literal, so a caller may
// keep it for as long as it likes.
std::string_view key_name_of(SDL_Scancode scancode) {
  for (const auto& [code, name] : kKeys) {
    if (code == scancode) return name;
  }
  // Callers test for this with empty(): host_key then leaves the front end's hook uncalled, and
  // pump_events drops the event.
  return "";
}

// Asked by pump_events while a finished screen is held, so that pressing Alt on the way to
// Alt+Enter does not end the hold before Enter arrives.
bool is_modifier_key(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    // The GUI keys and Mode have no row in kKeys, so during a run they send the show nothing.
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
      return true;
    // Caps Lock, Num Lock and Scroll Lock land here too, so pressing one of them ends a hold.
    default:
      return false;
  }
}

}  // namespace sp
