// A video encoded by an installed ffmpeg, fed raw frames on a pipe: Y'CbCr 4:2:0 for the lossy
// codecs, which encode that, and RGB for the lossless one.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/record/ycbcr.h"
#include "screen/scale.h"

namespace sp {

// The ffmpeg program on PATH, or nothing.
std::optional<std::filesystem::path> find_ffmpeg();

// What the pipe carries: RGB bytes, or BT.601 studio-range Y'CbCr 4:2:0 planes (the size even or
// not: an odd last column or row is averaged with itself).
enum class PipeFormat { kRgb, kYCbCr420 };

class VideoPipe {
 public:
  // Starts ffmpeg writing `output` in the named container ("mp4", "webm", "matroska") with the
  // encoder's arguments `codec`, from frames of `size` at 70.086 per second sent as `format`.
  // Throws std::runtime_error.
  VideoPipe(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
            const std::string& container, const std::vector<std::string>& codec, Size size,
            PipeFormat format);
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;
  ~VideoPipe();  // without finish(): stops ffmpeg

  // One frame of size.width × size.height pixels, 0xAARRGGBB, of which only the rows marked in
  // `changed` (one mark per row) differ from the last frame. Throws std::runtime_error.
  void frame(std::span<const u32> pixels, std::span<const u8> changed);
  // Ends the input and waits for ffmpeg. Throws std::runtime_error if it failed.
  void finish();

 private:
  void write_all(const u8* bytes, std::size_t length);
  int wait();

  Size size_;
  int input_ = -1;  // our end of ffmpeg's standard input
  pid_t child_ = -1;
  struct sigaction previous_sigpipe_ {};
  PipeFormat format_;
  std::vector<u8> rgb_;
  std::optional<YCbCrPlanes> planes_;
};

}  // namespace sp
