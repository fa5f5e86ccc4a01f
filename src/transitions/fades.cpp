#include "transitions/fades.h"

#include <cstring>

#include "display/vga.h"

namespace sp {
namespace {

// A palette of the data segment, to change in place before the next frame.
u8* palette_field(Player& p, u16 offset) {
  return p.pc.memory().writable(ShowImage::kDataSegment, offset, kPaletteSize);
}

void write_work_palette(Player& p) {
  write_dac_block(p.pc, 0, 256, p.show.data_address(field::kWorkPalette));
}

// The fades have no timing of their own; the emulated PC gives each step one frame.
void end_step(Player& p) {
  write_work_palette(p);
  wait_retrace_start(p.pc);
}

void fade_to_black(Player& p) {
  do {
    u8* work = palette_field(p, field::kWorkPalette);
    for (int i = 0; i < kPaletteSize; ++i) {
      if (work[i] > 0) --work[i];
    }
    end_step(p);
    p.show.set_fade_out_steps(static_cast<u8>(p.show.fade_out_steps() - 1));
  } while (p.show.fade_out_steps() != 0);
}

}  // namespace

void lead_in_fade(Player& p) {
  read_dac_block(p.pc, 0, 256, p.show.data_address(field::kWorkPalette));
  fade_to_black(p);  // as many steps as the show stores; a stored 0 gives 256
}

void closing_fade_out(Player& p) {
  read_dac_block(p.pc, 0, 256, p.show.data_address(field::kWorkPalette));
  p.show.set_fade_out_steps(64);
  fade_to_black(p);
}

void opening_fade_in(Player& p) {
  std::memset(palette_field(p, field::kWorkPalette), 0, kPaletteSize);
  std::memcpy(palette_field(p, field::kTargetPalette),
              p.pc.memory().at(ShowImage::kPictureSegment, image::kPicturePaletteOffset),
              kPaletteSize);
  write_work_palette(p);
  copy_picture(p);  // invisible: every colour is black
  do {
    u8* work = palette_field(p, field::kWorkPalette);
    const u8* target = p.pc.memory().at(ShowImage::kDataSegment, field::kTargetPalette);
    for (int i = 0; i < kPaletteSize; ++i) {
      if (work[i] != target[i]) ++work[i];
    }
    end_step(p);
    p.show.set_fade_in_steps(static_cast<u8>(p.show.fade_in_steps() - 1));
  } while (p.show.fade_in_steps() != 0);
}

}  // namespace sp
