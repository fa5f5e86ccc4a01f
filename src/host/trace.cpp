/*
 * Formats each line of the trace and returns it as a string, leaving the writing to the caller.
 * Video memory, palette, text screen and standard output go in as CRC-32 values, so a line stays
 * short while a change in any of them still shows.
 */
#include "host/trace.h"

#include "util/crc32.h"

namespace sp {

std::string trace_header() {
  return "showplayer-trace 1\n";
}

std::string trace_frame_line(u32 frame, const VideoState& video) {
  char line[128];
  std::snprintf(line, sizeof line, "frame %u mode=%02x vram=%08x dac=%08x start=%04x split=%03x\n",
                frame, video.mode, crc32(video.vram), crc32(video.dac), video.display_start,
                video.line_compare);
  return line;
}

std::string trace_end_line(const Pc& pc, u8 exit_code) {
  char line[160];
  std::snprintf(line, sizeof line, "end text=%08x cursor=%d,%d stdout=%08x keys=%d exit=%u\n",
                crc32(pc.text_screen()), pc.cursor_row(), pc.cursor_column(),
                crc32(pc.standard_output()), pc.keystrokes_waiting(), exit_code);
  return line;
}

std::string trace_stop_line(u32 frames) {
  return "stop frames=" + std::to_string(frames) + "\n";
}

}  // namespace sp
