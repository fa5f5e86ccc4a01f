// The constants of the emulated machine and of a run on it, each in one place: the VGA's frame
// rate and its two video modes, the screen's size, the ports and registers that the PC answers
// and the player uses, the keyboard's vector, the 8086's segment, the default frame limit and the
// built-in show's name.
#pragma once

#include <cstddef>

#include "pc/types.h"

namespace sp::machine {

// The VGA's frame rate in both modes the player sets: 25.175 MHz over 800 dots × 449 lines,
// 70.086 frames a second, also written as the fraction kFrameRateNumerator / kFrameRateDenominator
// (what video containers carry).
inline constexpr u32 kFrameRateNumerator = 70086;
inline constexpr u32 kFrameRateDenominator = 1000;
inline constexpr double kFramesPerSecond = double{kFrameRateNumerator} / kFrameRateDenominator;

// The two video modes the player sets: the 320 × 200 graphics mode with 256 colours and the
// 80 × 25 text mode.
inline constexpr u8 kGraphicsMode = 0x13;
inline constexpr u8 kTextMode = 0x03;

// The graphics mode's screen in pixels (the FrameBuffer), and the text mode's in cells.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// The ports that the player, the BIOS and the show's own code use. The keyboard controller's data
// port holds the scan code of its interrupt, and bit 7 of its system control port B acknowledges
// it; the interrupt controller takes the end of an interrupt at its command port.
inline constexpr u16 kPortKeyboardData = 0x60;
inline constexpr u16 kPortSystemControlB = 0x61;
inline constexpr u16 kPortPicCommand = 0x20;
inline constexpr u8 kEndOfInterrupt = 0x20;

// The VGA's DAC (the register written next, then its red, green and blue), its CRT controller
// (a register's index, then its value) with the registers that the player sets, and its input
// status port, which the retrace waits read.
inline constexpr u16 kPortDacWriteIndex = 0x3C8;
inline constexpr u16 kPortDacData = 0x3C9;
inline constexpr u16 kPortCrtcIndex = 0x3D4;
inline constexpr u16 kPortCrtcData = 0x3D5;
inline constexpr u16 kPortInputStatus = 0x3DA;
inline constexpr u8 kCrtcOverflow = 0x07;
inline constexpr u8 kCrtcMaxScanLine = 0x09;
inline constexpr u8 kCrtcStartHigh = 0x0C;
inline constexpr u8 kCrtcStartLow = 0x0D;
inline constexpr u8 kCrtcLineCompare = 0x18;

// The keyboard's interrupt vector, and its place in the vector table at 0000:0000: the handler's
// offset there, its segment in the word after it.
inline constexpr u8 kKeyboardVector = 0x09;
inline constexpr u16 kKeyboardVectorAddress = u16{kKeyboardVector} * 4;

// One segment of the 8086's memory: every 16-bit offset wraps inside it.
inline constexpr std::size_t kSegmentSize = 0x10000;

// A run stops in the wait that presents this frame unless told otherwise: ten minutes of show
// time.
inline constexpr u32 kDefaultFrameLimit = 42000;

// The name DOS shows for the built-in show, as for the DOS program DEMO.EXE.
inline constexpr const char* kBuiltinShowName = "DEMO";

}  // namespace sp::machine
