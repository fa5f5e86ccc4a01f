// The frame trace: one line per presented frame, then how the run ended.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "util/crc32_kept.h"

namespace sp {

// A frame's line in a buffer of its own: written once a frame, it allocates nothing.
struct TraceLine {
  std::array<char, 96> text{};
  std::size_t size = 0;
  std::string_view view() const { return {text.data(), size}; }
};

// Lines of the trace, each ending in LF.
std::string trace_header();
TraceLine trace_frame_line(u32 frame, const VideoState& video);
std::string trace_end_line(const Pc& pc, u8 exit_code);
std::string trace_stop_line(u32 frames);

// The CRC-32 of the video memory a frame shows, kept from frame to frame: each frame only the
// blocks the PC wrote since (Memory::take_written) are compared with a copy of the bytes
// (util/crc32_kept.h). The same value as crc32() of the bytes, for every frame.
class VideoMemoryCrc {
 public:
  explicit VideoMemoryCrc(KeptCrc32::Method method = KeptCrc32::Method::kBest) : kept_(method) {}
  u32 update(Pc& pc);

 private:
  KeptCrc32 kept_;
};

// The frame lines of one run, kept from frame to frame: the same lines as trace_frame_line.
class FrameTrace {
 public:
  explicit FrameTrace(KeptCrc32::Method method = KeptCrc32::Method::kBest)
      : vram_(method), dac_(method) {}
  TraceLine line(u32 frame, Pc& pc);

 private:
  VideoMemoryCrc vram_;
  KeptCrc32 dac_;  // the DAC has no write marks: its 768 bytes are compared every frame
};

}  // namespace sp
