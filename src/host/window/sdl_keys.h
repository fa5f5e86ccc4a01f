// The host's keys as the emulated keyboard's key names (scan code set 1, see run/key_list.h).
#pragma once

#include <SDL.h>

#include <string_view>

namespace sp {

// The key name of a key by its position on the keyboard, or "" for a key the PC has not.
std::string_view key_name_of(SDL_Scancode scancode);

// Shift, Ctrl, Alt and the system keys: pressed alone they end nothing (--hold waits on).
bool is_modifier_key(SDL_Scancode scancode);

}  // namespace sp
