#include "transitions/slides.h"

#include "display/vga.h"
#include "util/text.h"

namespace sp {

void opening_slide_up(Player& p) {
  const u16 step = p.show.opening_slide_step();
  if (step == 0) throw ShowHalted("opening_slide_step is 0: the DOS program's slide never ends");
  set_picture_palette(p);
  wait_retrace_start(p.pc);
  set_display_start(p.pc, kBlankDisplayStart);
  copy_picture_after_retrace(p);
  p.show.set_split_line(400);
  for (;;) {
    set_split_line(p.pc, p.show.split_line());
    if (p.show.split_line() == 0) break;
    // The DOS program stops only on 0; with a step that does not divide 400 it went past 0 and
    // round for ever. The player ends such a slide on 0, the whole picture on the screen.
    const int next = static_cast<s16>(p.show.split_line()) - step;
    p.show.set_split_line(static_cast<u16>(next < 0 ? 0 : next));
  }
}

void closing_slide_down(Player& p) {
  const u16 step = p.show.closing_slide_step();
  if (step == 0) throw ShowHalted("closing_slide_step is 0: the DOS program's slide never ends");
  wait_retrace_start(p.pc);
  set_display_start(p.pc, kBlankDisplayStart);
  p.show.set_split_line(0);
  do {
    p.show.set_split_line(static_cast<u16>(p.show.split_line() + step));
    set_split_line(p.pc, p.show.split_line());
    // Compared unsigned: a step from 32,768 up ends after one frame, as any step above 401 does.
  } while (p.show.split_line() <= 401);
}

}  // namespace sp
