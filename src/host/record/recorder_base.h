// What the recorders of every format share: the run's frames handed to record(), a failure inside
// a frame turned into the end of the run and reported by finish(), and the canvas that a frame is
// composed and scaled into, as the window shows it.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "screen/compose.h"
#include "screen/scale.h"
#include "screen/scan_out.h"

namespace sp {

class RecorderBase : public Recorder {
 public:
  explicit RecorderBase(const RecordSettings& settings) : path_(settings.path) {}

  void present(const Frame& frame, KeyPort&) final;
  void finish() final;

 protected:
  // One frame; throws std::runtime_error when it cannot be written.
  virtual void record(const VideoState& video, u32 number) = 0;
  // Writes what is still held and puts the output in place; throws std::runtime_error.
  virtual void complete() = 0;

  std::filesystem::path path_;
  u32 frames_seen_ = 0;

 private:
  std::string failure_;
};

// Composes a frame and scales it into the canvas, as the window shows it. Only the rows of the
// composed screen that differ from the last frame's are scaled again, and a frame that did not
// change is not scaled at all: the canvas keeps the last frame's pixels.
class Canvas {
 public:
  explicit Canvas(const RecordSettings& settings);
  Size size() const { return scaler_.canvas(); }
  // The frame's pixels, 0xAARRGGBB, row by row. With blinking on, characters with attribute
  // bit 7 are shown in the blink phase of frame `frame`, or in the visible phase for a frame that
  // stands alone (nothing).
  const std::vector<u32>& paint(const VideoState& video, std::optional<u32> frame);
  // The canvas rows the last paint() made again, one mark (non-zero) per row: every row the
  // first time.
  std::span<const u8> changed_rows() const { return changed_rows_; }

 private:
  void mark_changed_screen_rows();

  ComposeOptions compose_;
  ScreenScaler scaler_;
  ScanOut scan_out_;
  ComposedScreen screen_;  // this frame's
  ComposedScreen last_;    // the last frame's
  std::vector<u8> changed_screen_rows_;
  std::vector<u32> pixels_;
  std::vector<u8> changed_rows_;
};

// The rows of `pixels` (`width` a row) marked in `rows`, as red, green, blue bytes (3 per pixel)
// into the same rows of `rgb`, which is resized.
void argb_rows_to_rgb(std::span<const u32> pixels, int width, std::span<const u8> rows,
                      std::vector<u8>& rgb);

// Writes all of `bytes`; throws std::runtime_error when the stream fails.
void write_bytes(std::ostream& out, std::span<const u8> bytes);

}  // namespace sp
