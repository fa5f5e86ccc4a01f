/*
 * Turns display operations into BIOS calls and port writes on the emulated PC, keeping no state of
 * its own.
 */
#include "display/vga.h"

#include "pc/machine.h"

namespace sp {

void set_video_mode(Pc& pc, u8 mode) {
  pc.bios_set_video_mode(mode);
}

void write_dac_block(Pc& pc, u16 first, u16 count, FarPtr table) {
  pc.bios_write_dac_block(first, count, table);
}

void read_dac_block(Pc& pc, u16 first, u16 count, FarPtr dest) {
  pc.bios_read_dac_block(first, count, dest);
}

void write_dac_range(Pc& pc, u8 first, FarPtr bytes, u16 count) {
  pc.out8(machine::kPortDacWriteIndex, first);
  pc.outsb(machine::kPortDacData, bytes, count);
}

void wait_retrace_start(Pc& pc) {
  pc.wait_vertical_retrace();
}

// In each word the low byte is the CRTC index and the high byte its data: address 1234h goes out
// as 120Ch, then 340Dh.
void set_display_start(Pc& pc, u16 address) {
  pc.disable_interrupts();
  pc.out16(machine::kPortCrtcIndex, static_cast<u16>(machine::kCrtcStartHigh | (address & 0xFF00)));
  pc.out16(machine::kPortCrtcIndex,
           static_cast<u16>(machine::kCrtcStartLow | (address & 0x00FF) << 8));
  pc.enable_interrupts();
}

void set_split_line(Pc& pc, u16 line) {
  wait_retrace_start(pc);
  pc.out8(machine::kPortCrtcIndex, machine::kCrtcLineCompare);
  pc.out8(machine::kPortCrtcData, static_cast<u8>(line));
  pc.out8(machine::kPortCrtcIndex, machine::kCrtcOverflow);
  const u8 overflow = pc.in8(machine::kPortCrtcData);
  pc.out8(machine::kPortCrtcData, static_cast<u8>((overflow & ~0x10) | ((line >> 8) & 1) << 4));
  pc.out8(machine::kPortCrtcIndex, machine::kCrtcMaxScanLine);
  const u8 max_scan_line = pc.in8(machine::kPortCrtcData);
  pc.out8(machine::kPortCrtcData, static_cast<u8>(max_scan_line & ~0x40));
}

}  // namespace sp
