#include "display/vga.h"

namespace sp {
namespace {
constexpr u16 kDacWriteIndex = 0x3C8;
constexpr u16 kDacData = 0x3C9;
constexpr u16 kCrtcIndex = 0x3D4;
constexpr u16 kCrtcData = 0x3D5;
}  // namespace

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
  pc.out8(kDacWriteIndex, first);
  pc.outsb(kDacData, bytes, count);
}

void wait_retrace_start(Pc& pc) {
  pc.wait_vertical_retrace();
}

void set_display_start(Pc& pc, u16 address) {
  pc.disable_interrupts();
  pc.out16(kCrtcIndex, static_cast<u16>(0x0C | (address & 0xFF00)));
  pc.out16(kCrtcIndex, static_cast<u16>(0x0D | (address & 0x00FF) << 8));
  pc.enable_interrupts();
}

void set_split_line(Pc& pc, u16 line) {
  wait_retrace_start(pc);
  pc.out8(kCrtcIndex, 0x18);
  pc.out8(kCrtcData, static_cast<u8>(line));
  pc.out8(kCrtcIndex, 0x07);
  const u8 overflow = pc.in8(kCrtcData);
  pc.out8(kCrtcData, static_cast<u8>((overflow & ~0x10) | ((line >> 8) & 1) << 4));
  pc.out8(kCrtcIndex, 0x09);
  const u8 max_scan_line = pc.in8(kCrtcData);
  pc.out8(kCrtcData, static_cast<u8>(max_scan_line & ~0x40));
}

}  // namespace sp
