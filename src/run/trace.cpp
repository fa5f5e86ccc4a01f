#include "run/trace.h"

#include <cstdio>

#include "util/crc32.h"

namespace sp {

std::string trace_header() {
  return "showplayer-trace 1\n";
}

TraceLine trace_frame_line(u32 frame, const VideoState& video) {
  TraceLine line;
  const int n = std::snprintf(line.text.data(), line.text.size(),
                              "frame %u mode=%02x vram=%08x dac=%08x start=%04x split=%03x\n",
                              frame, video.mode, crc32(video.vram), crc32(video.dac),
                              video.display_start, video.line_compare);
  line.size = static_cast<std::size_t>(n);  // at most 74 characters
  return line;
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

}  // namespace sp
