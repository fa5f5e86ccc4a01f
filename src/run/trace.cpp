/*
 * Formats the trace as text and keeps the checksums that its frame lines carry. Both ways to a
 * frame line end in frame_line: trace_frame_line computes the two CRCs afresh from the bytes,
 * while FrameTrace carries them from frame to frame and updates them. The header, end and stop
 * lines are plain strings for the caller to write.
 */
#include "run/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/crc32.h"

namespace sp {
namespace {

// The frame line's text, "frame N mode=MM vram=CCCCCCCC dac=CCCCCCCC start=SSSS split=LLL\n",
// written digit by digit: a frame's line is the trace's most frequent work.
class LineWriter {
 public:
  explicit LineWriter(TraceLine& line) : line_(line) {}
  // Nothing here checks for room: the caller's whole line must fit TraceLine's 96 characters.
  void text(std::string_view s) {
    std::memcpy(line_.text.data() + line_.size, s.data(), s.size());
    line_.size += s.size();
  }
  void decimal(u32 v) {
    // Ten digits hold the largest u32, 4294967295. They come out lowest first, 305 as 5, 0, 3, and
    // are then copied backwards; the do-while lets 0 give one digit.
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) line_.text[line_.size++] = digits[--n];
  }
  // Exactly `width` digits, padded with zeros; higher digits are dropped, so a value must fit its
  // field.
  void hex(u32 v, int width) {
    for (int i = width - 1; i >= 0; --i)
      line_.text[line_.size++] = "0123456789abcdef"[(v >> (4 * i)) & 0xF];
  }

 private:
  TraceLine& line_;
};

TraceLine frame_line(u32 frame, const VideoState& video, u32 vram_crc, u32 dac_crc) {
  TraceLine line;
  LineWriter w(line);
  w.text("frame ");
  w.decimal(frame);
  w.text(" mode=");
  w.hex(video.mode, 2);
  w.text(" vram=");
  w.hex(vram_crc, 8);
  w.text(" dac=");
  w.hex(dac_crc, 8);
  w.text(" start=");
  w.hex(video.display_start, 4);
  w.text(" split=");
  w.hex(video.line_compare, 3);
  w.text("\n");
  return line;  // at most 74 characters
}

}  // namespace

std::string trace_header() {
  return "showplayer-trace 1\n";
}

TraceLine trace_frame_line(u32 frame, const VideoState& video) {
  return frame_line(frame, video, crc32(video.vram), crc32(video.dac));
}

std::string trace_end_line(const Pc& pc, u8 exit_code) {
  char line[160];
  std::snprintf(line, sizeof line, "end text=%08x cursor=%d,%d stdout=%08x keys=%d exit=%u\n",
                crc32(pc.text_screen()), pc.cursor_row(), pc.cursor_column(),
                pc.standard_output().crc(), pc.keystrokes_waiting(), exit_code);
  return line;
}

std::string trace_stop_line(u32 frames) {
  return "stop frames=" + std::to_string(frames) + "\n";
}

u32 VideoMemoryCrc::update(Pc& pc) {
  const std::span<const u8> now = pc.video().vram;
  Memory& memory = pc.memory();
  const u32 linear = static_cast<u32>(now.data() - memory.all().data());
  const u32 size = static_cast<u32>(now.size());
  // The kept CRC belongs to one span of memory. When the Pc shows another, the write marks are
  // taken and dropped, because reset reads the whole span anyway.
  if (now.data() != kept_.bytes().data() || now.size() != kept_.bytes().size()) {
    memory.take_written(linear, size, [](u32, u32) {});
    kept_.reset(now);
    return kept_.value();
  }
  // Marks come as addresses in the whole memory, the kept CRC wants offsets in the span: with the
  // span at 1000, a block from 1200 to 1264 becomes 200 to 264.
  memory.take_written(linear, size,
                      [&](u32 first, u32 end) { kept_.changed(first - linear, end - linear); });
  return kept_.value();
}

TraceLine FrameTrace::line(u32 frame, Pc& pc) {
  const VideoState video = pc.video();
  if (video.dac.data() != dac_.bytes().data()) {
    dac_.reset(video.dac);
  } else {
    dac_.changed(0, video.dac.size());
  }
  return frame_line(frame, video, vram_.update(pc), dac_.value());
}

}  // namespace sp
