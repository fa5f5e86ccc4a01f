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
  void text(std::string_view s) {
    std::memcpy(line_.text.data() + line_.size, s.data(), s.size());
    line_.size += s.size();
  }
  void decimal(u32 v) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) line_.text[line_.size++] = digits[--n];
  }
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

// The change of `n` bytes into `change`, and the new bytes into `kept`; whether
// any byte changed. Eight bytes a step.
bool take_change(const u8* now, u8* kept, u8* change, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, now + i, 8);
    std::memcpy(&b, kept + i, 8);
    const std::uint64_t x = a ^ b;
    any |= x;
    std::memcpy(change + i, &x, 8);
    std::memcpy(kept + i, &a, 8);
  }
  for (; i < n; ++i) {
    const u8 x = static_cast<u8>(now[i] ^ kept[i]);
    any |= x;
    change[i] = x;
    kept[i] = now[i];
  }
  return any != 0;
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
  if (!valid_ || linear != linear_ || size != kept_.size()) {
    memory.take_written(linear, size, [](u32, u32) {});
    kept_.assign(now.begin(), now.end());
    linear_ = linear;
    crc_ = crc32(now);
    valid_ = true;
    return crc_;
  }
  // Runs close together are folded as one: the bytes between them, not written, change nothing,
  // and passing over them costs less than moving a register on once more.
  constexpr std::size_t kJoinedGap = 2048;
  std::size_t from = 0;
  std::size_t to = 0;  // the joined run, as offsets; empty when equal
  memory.take_written(linear, size, [&](u32 first, u32 end) {
    if (to > from && first - linear > to + kJoinedGap) {
      fold(now, from, to);
      from = first - linear;
    } else if (to == from) {
      from = first - linear;
    }
    to = end - linear;
  });
  if (to > from) fold(now, from, to);
  return crc_;
}

// Bytes [from, to) were written. The copy takes them, and when any differs the CRC changes by
// the register of the change (new XOR old) moved on to the end of the bytes. Zero bytes of the
// change before its first other byte leave the register at zero: no need to leave them out.
void VideoMemoryCrc::fold(std::span<const u8> now, std::size_t from, std::size_t to) {
  change_.resize(std::max(change_.size(), to - from));
  if (!take_change(&now[from], &kept_[from], change_.data(), to - from)) return;
  const u32 reg = crc32_register(std::span(change_).first(to - from));
  crc_ ^= crc32_shift(reg, kept_.size() - to);
}

TraceLine FrameTrace::line(u32 frame, Pc& pc) {
  const VideoState video = pc.video();
  if (!dac_known_ || !std::equal(video.dac.begin(), video.dac.end(), dac_.begin())) {
    std::copy(video.dac.begin(), video.dac.end(), dac_.begin());
    dac_crc_ = crc32(video.dac);
    dac_known_ = true;
  }
  return frame_line(frame, video, vram_.update(pc), dac_crc_);
}

}  // namespace sp
