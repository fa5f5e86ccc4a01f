/*
 * Runs the scroller's frame on a buffer in the show's data segment, whose rows lie row_length
 * bytes apart with the visible columns first and the staging columns from scroller_width on. A
 * glyph is copied into the staging columns, the shift pulls the buffer's bytes down by the speed,
 * and the drawing sends the visible bytes to their places on the path. Drawing has two routes: a
 * cached plan of runs while the player's fast_paths flag is set, and otherwise a pixel-by-pixel
 * loop. Staging must come before the shift, and the shift before the drawing, or a frame would
 * show old columns.
 */
#include "scroller/scroller.h"

#include <cstring>
#include <string>

#include "display/vga.h"
#include "palette/cycles.h"
#include "pc/machine.h"
#include "scroller/draw_plan.h"
#include "scroller/script.h"
#include "util/text.h"

namespace sp {
namespace {

// Offsets wrap at 64 KiB, as 16-bit address arithmetic does.
u16 buffer_at(u32 index) {
  return static_cast<u16>(field::kScrollBuffer + index);
}

// A run of a path is mostly a few pixels long: two fixed-size moves that overlap in the middle
// cover any length up to twice their size without a call into the library.
template <std::size_t N>
void copy_both_ends(u8* to, const u8* from, std::size_t length) {
  // Needs N <= length <= 2N. With N = 4 and length 6 the moves cover bytes 0–3 and 2–5; a length
  // below N would make the second move start before the run.
  std::memcpy(to, from, N);
  std::memcpy(to + length - N, from + length - N, N);
}

// The group of DrawPlan::by_length that a run of `length` pixels belongs to.
std::size_t length_group(u16 length) {
  // Groups 1 to 4 hold only lengths from N to 2N for N = 2, 4, 8 and 16, the copy sizes that
  // draw_scroller uses for them. A bound changed here needs the matching size changed there.
  if (length <= 1) return 0;
  if (length <= 3) return 1;
  if (length <= 7) return 2;
  if (length <= 15) return 3;
  if (length <= 32) return 4;
  return 5;
}

// Chooses the copy size run by run, for drawing in path order, where the runs can't be sorted into
// length groups.
void copy_run(u8* to, const u8* from, std::size_t length) {
  if (length >= 16) {
    if (length <= 32) {
      copy_both_ends<16>(to, from, length);
    } else {
      std::memcpy(to, from, length);
    }
  } else if (length >= 4) {
    if (length >= 8) {
      copy_both_ends<8>(to, from, length);
    } else {
      copy_both_ends<4>(to, from, length);
    }
  } else if (length >= 2) {
    copy_both_ends<2>(to, from, length);
  } else if (length == 1) {
    *to = *from;
  }
}

}  // namespace

DrawPlan make_draw_plan(const ShowImage& show) {
  const ScrollGeometry g = scroll_geometry(show);
  DrawPlan plan;
  u16 running = 0;
  for (u16 r = 0; r < g.glyph_height; ++r) {
    // Row steps add up: steps of 0, 320, 320 put the rows at 0, 320 and 640. The sum and the
    // column offset added to it both wrap at 16 bits.
    running = static_cast<u16>(running + show.row_step(r));
    for (u16 c = 0; c < g.scroller_width; ++c) {
      const u16 screen = static_cast<u16>(show.column_offset(c) + running);
      const u16 buffer = static_cast<u16>(u32{r} * g.row_length + c);
      // The first column of a row starts a new run, even where it would continue the row before.
      if (c > 0 && !plan.runs.empty()) {
        DrawRun& last = plan.runs.back();
        // These sums are wider than 16 bits, so offset 65,535 followed by 0 gives 65,536 against 0
        // and starts a new run. No run therefore crosses the end of the segment, and each can be
        // copied through a plain pointer.
        if (last.screen_offset + last.length == screen &&
            last.buffer_offset + last.length == buffer) {
          ++last.length;
          continue;
        }
      }
      plan.runs.push_back({screen, buffer, 1});
    }
  }
  // One flag for each byte of the video segment. A flag found already set means that the path
  // crosses itself: the later store must win, so the runs have to keep their order.
  std::vector<bool> stored(machine::kSegmentSize);
  plan.stores_disjoint = true;
  for (const DrawRun& run : plan.runs) {
    for (u32 i = 0; i < run.length; ++i) {
      const u16 offset = static_cast<u16>(run.screen_offset + i);
      if (stored[offset]) plan.stores_disjoint = false;
      stored[offset] = true;
    }
  }
  // Grouping by length reorders the stores, which gives the same picture only when no byte is
  // stored twice. Otherwise the groups stay empty and only plan.runs is used.
  if (plan.stores_disjoint) {
    for (const DrawRun& run : plan.runs) plan.by_length[length_group(run.length)].push_back(run);
  }
  // Joins the flagged bytes into ascending ranges with an exclusive end: offsets 10, 11, 12 and 20
  // become {10, 13} and {20, 21}.
  for (u32 offset = 0; offset < machine::kSegmentSize; ++offset) {
    if (!stored[offset]) continue;
    if (!plan.written.empty() && plan.written.back().end == offset) {
      ++plan.written.back().end;
    } else {
      plan.written.push_back({offset, offset + 1});
    }
  }
  return plan;
}

void stage_glyph(Player& p, u8 code) {
  ShowImage& show = p.show;
  show.set_glyph_progress(0);
  const ScrollGeometry g = scroll_geometry(show);
  const u16 cell = show.glyph_offset(code);
  Memory& memory = p.pc.memory();
  count_frame_work(p, std::uint64_t{g.glyph_height} * g.glyph_width, [&] {
    return std::string("staging a glyph (glyph_width " + with_commas(g.glyph_width) +
                       " × glyph_height " + with_commas(g.glyph_height) + ")");
  });
  for (u16 r = 0; r < g.glyph_height; ++r) {
    const u16 sheet = static_cast<u16>(cell + u32{r} * machine::kScreenWidth);
    // With a row_length of 16 and a scroller_width of 8, row 2 is staged at 2 × 16 + 8 = 40, just
    // right of the visible columns.
    const u16 staging = static_cast<u16>(u32{r} * g.row_length + g.scroller_width);
    memory.copy_ascending(
        show.data_address(buffer_at(staging)),
        {ShowImage::kFontSegment, static_cast<u16>(image::kFontSheetOffset + sheet)},
        g.glyph_width);
  }
}

// Moves the rows as one run of bytes, so the first bytes of each row slide into the end of the row
// before. The ascending order matters because source and target overlap: each byte must be read
// before a later one lands on it.
void shift_scroll_buffer(Player& p) {
  const ShowImage& show = p.show;
  const u16 speed = show.scroll_speed();
  if (speed == 0) return;
  const ScrollGeometry g = scroll_geometry(show);
  // A used_size of 128 and a speed of 2 move 126 bytes; a speed of 130 wraps the count to 65,534.
  const u16 count = static_cast<u16>(g.used_size - speed);
  if (speed > g.used_size) p.leave_fast_paths();  // the move wraps round the data segment
  count_frame_work(p, count, [&] {
    return std::string("the scroll buffer's move by scroll_speed " + with_commas(speed));
  });
  // The DOS program's byte loop, ascending, with 16-bit offsets.
  p.pc.memory().copy_ascending(show.data_address(field::kScrollBuffer),
                               show.data_address(buffer_at(speed)), count);
}

void draw_scroller(Player& p) {
  Memory& memory = p.pc.memory();
  const u8* buffer = memory.at(ShowImage::kDataSegment, field::kScrollBuffer);
  if (p.fast_paths) {
    // Built on first use, then reused as long as the pointer is set. The plan fixes glyph height,
    // scroller width, row steps and column offsets, so a change to one of them needs the pointer
    // cleared.
    if (!p.draw_plan) p.draw_plan = std::make_unique<DrawPlan>(make_draw_plan(p.show));
    const DrawPlan& plan = *p.draw_plan;
    u8* screen = memory.writable(Pc::kVgaSegment, 0, plan.written);
    if (!plan.stores_disjoint) {
      for (const DrawRun& run : plan.runs) {
        copy_run(screen + run.screen_offset, buffer + run.buffer_offset, run.length);
      }
      return;
    }
    for (const DrawRun& run : plan.by_length[0]) {
      screen[run.screen_offset] = buffer[run.buffer_offset];
    }
    // The copy function is a parameter, so the length is tested once for each group and not for
    // each run.
    const auto copy_group = [&](std::size_t group, auto copy) {
      for (const DrawRun& run : plan.by_length[group]) {
        copy(screen + run.screen_offset, buffer + run.buffer_offset, run.length);
      }
    };
    copy_group(1, copy_both_ends<2>);
    copy_group(2, copy_both_ends<4>);
    copy_group(3, copy_both_ends<8>);
    copy_group(4, copy_both_ends<16>);
    copy_group(5,
               [](u8* to, const u8* from, std::size_t length) { std::memcpy(to, from, length); });
    return;
  }
  const ShowImage& show = p.show;
  const ScrollGeometry g = scroll_geometry(show);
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

// The control codes run while next_glyph_code is evaluated, so a speed they set already counts for
// this frame's shift and progress. At speed 2 and glyph_width 8 a glyph is due once progress
// reaches 7: it goes 2, 4, 6, 8, and the next glyph is staged on the fourth frame after the last.
// Progress is a byte, so only the low byte of the speed is added.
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
