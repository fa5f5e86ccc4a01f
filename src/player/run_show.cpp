#include <cstring>

#include "display/vga.h"
#include "keyboard/key_filter.h"
#include "palette/cycles.h"
#include "pc/machine.h"
#include "player/run_show.h"
#include "scroller/scroller.h"
#include "show/effects.h"
#include "transitions/fades.h"
#include "transitions/slides.h"
#include "transitions/tiles.h"

namespace sp {

namespace {

// The routines of effects.def's rows that are not in a Part of their own.
void nothing(Player&) {}

void opening_instant(Player& p) {
  set_picture_palette(p);
  copy_picture(p);
}

// Runs the effect of the selector's code, read once; a code the table does not list does
// nothing. The rows become direct calls, not a table of function pointers: the browser build
// suspends inside an effect's frame loop, and its list of the functions on the stack at that
// point (src/host/web/CMakeLists.txt) names this one and the routines.
void run_effect(Player& p, EffectSelector selector, u8 code) {
#define SP_EFFECT(effect_selector, effect_code, key, routine, name, description) \
  if (selector == EffectSelector::effect_selector && code == effect_code) return routine(p);
#include "show/effects.def"
#undef SP_EFFECT
}

}  // namespace

void run_lead_in(Player& p) {
  run_effect(p, EffectSelector::lead_in, p.show.lead_in_effect());
}

void run_opening(Player& p) {
  run_effect(p, EffectSelector::opening, p.show.opening_effect());
}

void run_closing(Player& p) {
  run_effect(p, EffectSelector::closing, p.show.closing_effect());
}

void prepare_main_loop(Player& p) {
  set_video_mode(p.pc, machine::kGraphicsMode);
  install_key_filter(p);
  std::memcpy(p.pc.memory().writable(ShowImage::kDataSegment, field::kCyclePalette, kPaletteSize),
              p.pc.memory().at(ShowImage::kPictureSegment, image::kPicturePaletteOffset),
              kPaletteSize);
  run_opening(p);
  // The first pass stages the script's first glyph at once.
  p.show.set_glyph_progress(static_cast<u8>(p.show.glyph_width()));
}

void main_loop_pass(Player& p) {
  scroller_step(p);
  cycle_step(p);
}

void run_show(Player& p) {
  run_lead_in(p);
  prepare_main_loop(p);
  do {
    main_loop_pass(p);
  } while (!key_available(p));
  read_key(p);
  remove_key_filter(p);
  run_closing(p);
  set_video_mode(p.pc, machine::kTextMode);

  // The end screen, byte for byte; the cursor stays where the mode set put it.
  Memory& memory = p.pc.memory();
  const u16 length = p.show.end_screen_length();
  for (u16 i = 0; i < length; ++i) {
    memory.write8(Pc::kTextSegment, i, p.show.data8(static_cast<u16>(field::kEndScreen + i)));
  }
  print_dollar_text(p, field::kExitText);
  exit_program(p, 0);
}

}  // namespace sp
