// The frame trace: one line per presented frame, then how the run ended.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "pc/pc.h"

namespace sp {

// Lines of the trace, each ending in LF.
std::string trace_header();
std::string trace_frame_line(u32 frame, const VideoState& video);
std::string trace_end_line(const Pc& pc, u8 exit_code);
std::string trace_stop_line(u32 frames);

}  // namespace sp
