// The frame trace: one line per presented frame, then how the run ended.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace sp
