// The constants of the emulated machine and of a run on it, each in one place: the VGA's frame
// rate and its two video modes, the screen's size, the port and the vector that both the PC and
// the 8086 core answer, the 8086's segment, the default frame limit and the built-in show's name.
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

// The VGA's input status port, which the retrace waits read, and the keyboard's interrupt vector.
inline constexpr u16 kPortInputStatus = 0x3DA;
inline constexpr u8 kKeyboardVector = 0x09;

// One segment of the 8086's memory: every 16-bit offset wraps inside it.
inline constexpr std::size_t kSegmentSize = 0x10000;

// A run stops in the wait that presents this frame unless told otherwise: ten minutes of show
// time.
inline constexpr u32 kDefaultFrameLimit = 42000;

// The name DOS shows for the built-in show, as for the DOS program DEMO.EXE.
inline constexpr const char* kBuiltinShowName = "DEMO";

}  // namespace sp::machine
