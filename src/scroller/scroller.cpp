#include "scroller/scroller.h"

#include <cstring>
#include <string>

#include "display/vga.h"
#include "palette/cycles.h"
#include "scroller/draw_plan.h"
#include "scroller/script.h"
#include "util/text.h"

namespace sp {
namespace {

// All in 16 bits as the DOS program computed them; products are taken in 32 bits and cut, so
// that no geometry a show holds overflows.
struct Geometry {
  u16 glyph_height;
  u16 glyph_width;
  u16 scroller_width;
  u16 row_length;  // scroller_width + glyph_width, 16 bits
  u16 used_size;   // row_length × glyph_height, 16 bits
};

Geometry geometry(const ShowImage& show) {
  Geometry g{show.glyph_height(), show.glyph_width(), show.scroller_width(), 0, 0};
  g.row_length = static_cast<u16>(g.scroller_width + g.glyph_width);
  g.used_size = static_cast<u16>(u32{g.row_length} * g.glyph_height);
  return g;
}

u16 buffer_at(u32 index) {
  return static_cast<u16>(field::kScrollBuffer + index);
}

}  // namespace

DrawPlan make_draw_plan(const ShowImage& show) {
  const Geometry g = geometry(show);
  DrawPlan plan;
  u16 running = 0;
  for (u16 r = 0; r < g.glyph_height; ++r) {
    running = static_cast<u16>(running + show.row_step(r));
    for (u16 c = 0; c < g.scroller_width; ++c) {
      const u16 screen = static_cast<u16>(show.column_offset(c) + running);
      const u16 buffer = static_cast<u16>(u32{r} * g.row_length + c);
      if (c > 0 && !plan.runs.empty()) {
        DrawRun& last = plan.runs.back();
        if (last.screen_offset + last.length == screen &&
            last.buffer_offset + last.length == buffer) {
          ++last.length;
          continue;
        }
      }
      plan.runs.push_back({screen, buffer, 1});
    }
  }
  return plan;
}

void stage_glyph(Player& p, u8 code) {
  const ShowImage& show = p.show;
  show.set_glyph_progress(0);
  const Geometry g = geometry(show);
  const u16 cell = show.glyph_offset(code);
  Memory& memory = p.pc.memory();
  count_frame_work(p, std::uint64_t{g.glyph_height} * g.glyph_width, [&] {
    return std::string("staging a glyph (glyph_width " + with_commas(g.glyph_width) +
                       " × glyph_height " + with_commas(g.glyph_height) + ")");
  });
  const bool straight =
      image::kFontSheetOffset + cell + (g.glyph_height - 1) * 320L + g.glyph_width <= 0x10000 &&
      field::kScrollBuffer + long{g.used_size} <= 0x10000 &&
      long{g.row_length} * g.glyph_height == g.used_size;
  for (u16 r = 0; r < g.glyph_height; ++r) {
    const u16 sheet = static_cast<u16>(cell + u32{r} * 320);
    const u16 staging = static_cast<u16>(u32{r} * g.row_length + g.scroller_width);
    if (straight) {
      std::memcpy(memory.at(ShowImage::kDataSegment, buffer_at(staging)),
                  memory.at(ShowImage::kFontSegment, image::kFontSheetOffset + sheet),
                  g.glyph_width);
      continue;
    }
    memory.copy_ascending(
        show.data_address(buffer_at(staging)),
        {ShowImage::kFontSegment, static_cast<u16>(image::kFontSheetOffset + sheet)},
        g.glyph_width);
  }
}

void shift_scroll_buffer(Player& p) {
  const ShowImage& show = p.show;
  const u16 speed = show.scroll_speed();
  if (speed == 0) return;
  const Geometry g = geometry(show);
  const u16 count = static_cast<u16>(g.used_size - speed);
  if (speed > g.used_size) p.leave_fast_paths();  // the move wraps round the data segment
  count_frame_work(p, count, [&] {
    return std::string("the scroll buffer's move by scroll_speed " + with_commas(speed));
  });
  if (speed <= g.used_size && field::kScrollBuffer + long{g.used_size} <= 0x10000) {
    u8* buffer = p.pc.memory().at(ShowImage::kDataSegment, field::kScrollBuffer);
    std::memmove(buffer, buffer + speed, count);
    return;
  }
  // The DOS program's byte loop, ascending, with 16-bit offsets.
  p.pc.memory().copy_ascending(show.data_address(field::kScrollBuffer),
                               show.data_address(buffer_at(speed)), count);
}

void draw_scroller(Player& p) {
  Memory& memory = p.pc.memory();
  const u8* buffer = memory.at(ShowImage::kDataSegment, field::kScrollBuffer);
  u8* screen = memory.at(Pc::kVgaSegment, 0);
  if (p.validated) {
    if (!p.draw_plan) p.draw_plan = std::make_unique<DrawPlan>(make_draw_plan(p.show));
    for (const DrawRun& run : p.draw_plan->runs) {
      if (run.length == 1) {
        screen[run.screen_offset] = buffer[run.buffer_offset];
      } else {
        std::memcpy(screen + run.screen_offset, buffer + run.buffer_offset, run.length);
      }
    }
    return;
  }
  const ShowImage& show = p.show;
  const Geometry g = geometry(show);
  count_frame_work(p, std::uint64_t{g.glyph_height} * g.scroller_width, [&] {
    return std::string("drawing the scroller (glyph_height " + with_commas(g.glyph_height) +
                       " × scroller_width " + with_commas(g.scroller_width) + ")");
  });
  u16 running = 0;
  for (u16 r = 0; r < g.glyph_height; ++r) {
    running = static_cast<u16>(running + show.row_step(r));
    const u16 row = static_cast<u16>(u32{r} * g.row_length);
    for (u16 c = 0; c < g.scroller_width; ++c) {
      memory.write8(Pc::kVgaSegment, static_cast<u16>(show.column_offset(c) + running),
                    show.data8(buffer_at(static_cast<u16>(row + c))));
    }
  }
}

void scroller_step(Player& p) {
  p.frame_work = 0;
  if (glyph_due(p)) stage_glyph(p, next_glyph_code(p));
  shift_scroll_buffer(p);
  p.show.set_glyph_progress(
      static_cast<u8>(p.show.glyph_progress() + static_cast<u8>(p.show.scroll_speed())));
  wait_retrace_start(p.pc);
  draw_scroller(p);
  upload_cycle_ranges(p);
}

}  // namespace sp
