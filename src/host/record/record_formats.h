// The recorders of the table of formats (record_formats.cpp), one file each: each opens its
// output and returns the recorder that writes it. Each throws std::runtime_error when the output
// cannot be opened.
#pragma once

#include <filesystem>
#include <memory>

#include "host/record/recorder.h"

namespace sp {

// png_recorder.cpp: the last frame as one PNG, or one PNG per frame for a name with %d.
std::unique_ptr<Recorder> open_png_recorder(const RecordSettings& settings);
void check_png_name(const std::filesystem::path& path);  // the %d or %0Nd of a sequence

// gif_recorder.cpp: an animated GIF.
std::unique_ptr<Recorder> open_gif_recorder(const RecordSettings& settings);

// y4m_recorder.cpp: raw video, YUV4MPEG2.
std::unique_ptr<Recorder> open_y4m_recorder(const RecordSettings& settings);

// video_recorder.cpp: video encoded by ffmpeg.
std::unique_ptr<Recorder> open_mp4_recorder(const RecordSettings& settings);
std::unique_ptr<Recorder> open_webm_recorder(const RecordSettings& settings);
std::unique_ptr<Recorder> open_mkv_recorder(const RecordSettings& settings);

}  // namespace sp
