// The key filter: a keyboard interrupt handler put in front of the BIOS handler while the show
// runs, so that only the presses of Esc, keypad minus and keypad plus reach the key buffer.
#pragma once

#include "player/player.h"

namespace sp {

// Where the filter's code lies in the program (code segment, after previous_key_handler).
inline constexpr FarPtr kKeyFilterEntry{ShowImage::kCodeSegment, 0x0007};
// previous_key_handler: offset word, then segment word, in the 4-byte slot at image offset 3.
inline constexpr u16 kPreviousKeyHandlerOffset = 0x0003;

// The three press bytes that the filter hands on to the previous handler.
inline constexpr u8 kPassEsc = 0x01;
inline constexpr u8 kPassKeypadMinus = 0x4A;
inline constexpr u8 kPassKeypadPlus = 0x4E;

void install_key_filter(Player& p);
void key_filter_handler(Player& p);  // entered through interrupt 09h only
void remove_key_filter(Player& p);

FarPtr previous_key_handler(const Player& p);

}  // namespace sp
