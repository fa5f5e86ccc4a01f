// The frame trace: one line per presented frame, then how the run ended.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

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
// blocks the PC wrote since (Memory::take_written) are compared with a copy of the bytes, and
// the bytes that differ change the CRC through its linearity. The same value as crc32() of the
// bytes, for every frame.
class VideoMemoryCrc {
 public:
  u32 update(Pc& pc);

 private:
  void fold(std::span<const u8> now, std::size_t from, std::size_t to);

  std::vector<u8> kept_;  // the bytes the CRC is of
  u32 linear_ = 0;        // where they are in memory
  u32 crc_ = 0;
  bool valid_ = false;
  std::vector<u8> change_;
};

// The frame lines of one run, kept from frame to frame: the same lines as trace_frame_line.
class FrameTrace {
 public:
  TraceLine line(u32 frame, Pc& pc);

 private:
  VideoMemoryCrc vram_;
  std::array<u8, 768> dac_{};
  u32 dac_crc_ = 0;
  bool dac_known_ = false;
};

}  // namespace sp
