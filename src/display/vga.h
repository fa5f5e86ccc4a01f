// The VGA display operations that every visual routine of the player uses, over the BIOS video
// services and the VGA registers of the emulated PC.
#pragma once

#include "pc/pc.h"

namespace sp {

// BIOS int 10h AH=00h: 13h (320 × 200 × 256, FrameBuffer 0, default palette) or 03h (80 × 25
// text, blank, cursor at 0,0).
void set_video_mode(Pc& pc, u8 mode);

// BIOS int 10h AX=1012h / 1017h: count × (red, green, blue) from or to the table.
void write_dac_block(Pc& pc, u16 first, u16 count, FarPtr table);
void read_dac_block(Pc& pc, u16 first, u16 count, FarPtr dest);

// Ports 3C8h/3C9h: the write index, then `count` bytes one by one, three per register.
void write_dac_range(Pc& pc, u8 first, FarPtr bytes, u16 count);

// Port 3DAh bit 3: returns at the start of a vertical retrace, once per displayed frame.
void wait_retrace_start(Pc& pc);

// CRTC 0Ch (high byte) and 0Dh (low byte), each as one 16-bit write to 3D4h, with interrupts
// disabled around the pair so that the keyboard interrupt never finds half an address.
void set_display_start(Pc& pc, u16 address);

// Waits for the retrace start, then CRTC 18h = bits 0-7, 07h bit 4 = bit 8, 09h bit 6 (bit 9)
// cleared: the line compare counts modulo 512.
void set_split_line(Pc& pc, u16 line);

}  // namespace sp
