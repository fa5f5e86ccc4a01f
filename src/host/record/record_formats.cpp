// The table of formats: one row per extension that --record takes.
#include "host/record/record_formats.h"

namespace sp {
namespace {

constexpr RecordFormat kFormats[] = {
    // extension, needs ffmpeg, name check, recorder
    {".png", false, check_png_name, open_png_recorder}, {".gif", false, nullptr, open_gif_recorder},
    {".y4m", false, nullptr, open_y4m_recorder},        {".mp4", true, nullptr, open_mp4_recorder},
    {".webm", true, nullptr, open_webm_recorder},       {".mkv", true, nullptr, open_mkv_recorder},
};

}  // namespace

std::span<const RecordFormat> record_formats() {
  return kFormats;
}

}  // namespace sp
