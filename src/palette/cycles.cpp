#include "palette/cycles.h"

#include <array>
#include <cstring>
#include <string>

#include "display/vga.h"
#include "util/text.h"

namespace sp {
namespace {

// Past its 20 entries the table's arrays alias each other and the fields after them; a show
// played anyway is followed there up to this many entries.
constexpr s16 kMaxFollowedCycles = 256;

// The newest active entry, beyond which a played-anyway show is not followed: a table that
// starts that full (a last_cycle stored in the image) or grows that far stops the run.
void check_followed(const Player& p, s16 last) {
  if (last >= kMaxFollowedCycles) {
    halt(p, "last_cycle reaches " + std::to_string(last) +
                ": the table holds 20 entries, and the DOS program would spend minutes of "
                "every frame on the entries past them");
  }
}

// A cycle's entry in the table's parallel word arrays. Indices are those of the DOS program, so
// a table driven past its 20 entries (a show played anyway) writes where the original wrote:
// into the next array, inside the data segment.
struct Cycle {
  ShowImage& show;
  s16 index;

  u16 get(u16 array) const { return show.cycle_word(array, index); }
  void set(u16 array, u16 v) { show.set_cycle_word(array, index, v); }
  u16 first_colour() const { return get(field::kFirstColour); }
  u16 start_offset() const { return get(field::kStartOffset); }
  u16 end_offset() const { return get(field::kEndOffset); }
  u16 byte_length() const { return get(field::kByteLength); }
  u16 delay() const { return get(field::kDelay); }
  u16 countdown() const { return get(field::kCountdown); }
};

FarPtr cycle_palette_at(const ShowImage& show, u16 offset) {
  return show.data_address(static_cast<u16>(field::kCyclePalette + offset));
}

// Copies `count` picture-palette bytes from `source` to cycle_palette at `dest` (byte offsets).
void copy_from_picture_palette(Player& p, u16 source, u16 dest, u16 count) {
  const ShowImage& show = p.show;
  if (source + count <= kPaletteSize && dest + count <= kPaletteSize) {
    std::memcpy(p.pc.memory().writable(ShowImage::kDataSegment, field::kCyclePalette + dest, count),
                p.pc.memory().at(ShowImage::kPictureSegment, image::kPicturePaletteOffset + source),
                count);
    return;
  }
  p.pc.memory().copy_ascending(
      show.data_address(static_cast<u16>(field::kCyclePalette + dest)),
      {ShowImage::kPictureSegment, static_cast<u16>(image::kPicturePaletteOffset + source)}, count);
}

}  // namespace

void cycle_add(Player& p, u8 first_colour, u8 end_colour, u8 delay) {
  const s16 index = static_cast<s16>(p.show.last_cycle() + 1);
  check_followed(p, index);
  if (index == kMaxCycles) {
    // The parameters are read: the code stands three bytes before.
    p.break_limit("CYCLE_ADD ({cycle})", static_cast<u16>(p.show.script_pos() - 3),
                  "made a 21st active cycle: the cycle table holds 20 and ran over into the "
                  "scroller's settings");
  } else if (index < 0 || index > kMaxCycles) {
    p.leave_fast_paths();
  }
  p.show.set_last_cycle(index);
  Cycle cycle{p.show, index};
  const u16 start = static_cast<u16>(first_colour * 3);
  const u16 end = static_cast<u16>(end_colour * 3);
  cycle.set(field::kFirstColour, first_colour);
  cycle.set(field::kStartOffset, start);
  cycle.set(field::kEndOffset, end);
  cycle.set(field::kByteLength, static_cast<u16>(end - start));
  cycle.set(field::kDelay, delay);
  cycle.set(field::kCountdown, 0);
}

void cycle_restore(Player& p) {
  if (p.show.last_cycle() < 0) {
    p.break_limit("CYCLE_RESTORE ({restore})", p.show.script_pos(), "found no active cycle");
  }
  const Cycle cycle{p.show, p.show.last_cycle()};
  const u16 start = cycle.start_offset();
  const u16 length = cycle.byte_length();
  count_frame_work(p, 2 * std::uint64_t{length}, [&] {
    return std::string("CYCLE_RESTORE of byte_length " + with_commas(length) + " (cycle entry " +
                       std::to_string(cycle.index) + ")");
  });
  copy_from_picture_palette(p, start, start, length);
  // The restored colours show at once, before this frame's retrace wait.
  write_dac_range(p.pc, static_cast<u8>(cycle.first_colour()), cycle_palette_at(p.show, start),
                  length);
  p.show.set_last_cycle(static_cast<s16>(cycle.index - 1));
}

void cycle_drop(Player& p) {
  if (p.show.last_cycle() < 0) {
    p.break_limit("CYCLE_DROP ({drop})", p.show.script_pos(), "found no active cycle");
  }
  // The range keeps what cycle_palette holds; the DAC keeps what the last upload sent, which
  // may be one rotation behind.
  p.show.set_last_cycle(static_cast<s16>(p.show.last_cycle() - 1));
}

void palette_copy(Player& p, u8 source_first, u8 source_end, u8 dest_first) {
  ShowImage& show = p.show;
  show.set_data16(field::kCopySourceStart, static_cast<u16>(source_first * 3));
  show.set_data16(field::kCopySourceEnd, static_cast<u16>(source_end * 3));
  show.set_data16(field::kCopyDestStart, static_cast<u16>(dest_first * 3));
  show.set_data16(field::kCopyByteCount, static_cast<u16>(show.data16(field::kCopySourceEnd) -
                                                          show.data16(field::kCopySourceStart)));
  show.set_data16(field::kCopyDestColour, dest_first);
  const u16 count = show.data16(field::kCopyByteCount);
  const u16 dest = show.data16(field::kCopyDestStart);
  count_frame_work(p, 2 * std::uint64_t{count},
                   [&] { return std::string("PALETTE_COPY of " + with_commas(count) + " bytes"); });
  copy_from_picture_palette(p, show.data16(field::kCopySourceStart), dest, count);
  write_dac_range(p.pc, static_cast<u8>(show.data16(field::kCopyDestColour)),
                  cycle_palette_at(show, dest), count);
}

void upload_cycle_ranges(Player& p) {
  const s16 last = p.show.last_cycle();
  check_followed(p, last);
  for (s16 i = 0; i <= last; ++i) {
    const Cycle cycle{p.show, i};
    count_frame_work(p, cycle.byte_length(), [&] {
      return std::string("sending cycle entry " + std::to_string(i) + " of byte_length " +
                         with_commas(cycle.byte_length()));
    });
    write_dac_range(p.pc, static_cast<u8>(cycle.first_colour()),
                    cycle_palette_at(p.show, cycle.start_offset()), cycle.byte_length());
  }
}

void cycle_step(Player& p) {
  ShowImage& show = p.show;
  const s16 last = show.last_cycle();
  check_followed(p, last);
  for (s16 i = 0; i <= last; ++i) {
    Cycle cycle{show, i};
    const u16 delay = cycle.delay();
    const u16 countdown = cycle.countdown();
    if (delay != 0 && countdown != 0) {
      cycle.set(field::kCountdown, static_cast<u16>(countdown - 1));
      continue;
    }
    cycle.set(field::kCountdown, delay);

    // Rotate down by one colour: each colour takes the next higher one's value, and the first
    // colour's value, held in the rotation store, goes to the top of the range.
    count_frame_work(p, cycle.byte_length(), [&] {
      return std::string("rotating cycle entry " + std::to_string(i) + " of byte_length " +
                         with_commas(cycle.byte_length()));
    });
    const u16 start = cycle.start_offset();
    const u16 end = cycle.end_offset();
    const u16 moved = static_cast<u16>(cycle.byte_length() - 3);
    if (start + 3 + moved <= kPaletteSize && end >= 3 && end <= kPaletteSize) {
      u8* palette =
          p.pc.memory().writable(ShowImage::kDataSegment, field::kCyclePalette, kPaletteSize);
      std::array<u8, 3> store;
      std::memcpy(store.data(), palette + start, 3);
      std::memmove(palette + start, palette + start + 3, moved);
      std::memcpy(palette + end - 3, store.data(), 3);
      continue;
    }
    auto at = [](u16 offset) { return static_cast<u16>(field::kCyclePalette + offset); };
    std::array<u8, 3> store;
    for (u16 k = 0; k < 3; ++k) store[k] = show.data8(at(static_cast<u16>(start + k)));
    p.pc.memory().copy_ascending(show.data_address(at(start)),
                                 show.data_address(at(static_cast<u16>(start + 3))), moved);
    for (u16 k = 0; k < 3; ++k) show.set_data8(at(static_cast<u16>(end - 3 + k)), store[k]);
  }
}

}  // namespace sp
