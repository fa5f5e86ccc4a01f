// A player driven frame by frame, for tests that look at memory between frames: the show is
// loaded and prepared for the main loop as run_show prepares it (without the lead-in); each
// frame() is one pass of that loop.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "display/vga.h"
#include "palette/cycles.h"
#include "player/run_show.h"
#include "scroller/scroller.h"
#include "show/builder.h"
#include "show/show_file.h"

namespace sp::test {

// Keeps a copy of the last presented frame.
struct LastFrame : RetraceListener {
  std::vector<u8> frame_buffer;
  std::array<u8, 768> dac{};
  u32 presented = 0;
  void on_frame(Pc& pc, u32) override {
    const auto fb = pc.frame_buffer();
    frame_buffer.assign(fb.begin(), fb.end());
    std::memcpy(dac.data(), pc.dac().data(), dac.size());
    ++presented;
  }
};

class PlayerRig {
 public:
  explicit PlayerRig(const ShowBuilder& builder, bool fast_paths = true) {
    load_show(*pc_, parse_show_file(builder.executable()));
    player_ = std::make_unique<Player>(*pc_);
    player_->fast_paths = fast_paths;
    pc_->set_retrace_listener(&last_);
    prepare_main_loop(*player_);
  }
  ~PlayerRig() { pc_->set_retrace_listener(nullptr); }

  // One pass of the main loop: the scroller step, then the cycle step.
  void frame() { main_loop_pass(*player_); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  Player& player() { return *player_; }
  Pc& pc() { return *pc_; }
  ShowImage& show() { return player_->show; }

  // The last presented frame (what the retrace wait saw, after the draw of the frame before).
  const LastFrame& presented() const { return last_; }
  // The FrameBuffer and the DAC as they are now, after the last frame's draw and upload.
  u8 pixel(int x, int y) const { return pc_->frame_buffer()[y * 320 + x]; }
  std::array<u8, 3> dac(int colour) const {
    const auto d = pc_->dac();
    return {d[colour * 3], d[colour * 3 + 1], d[colour * 3 + 2]};
  }
  std::array<u8, 3> cycle_palette(int colour) const {
    const u8* p = pc_->memory().at(ShowImage::kDataSegment, field::kCyclePalette);
    return {p[colour * 3], p[colour * 3 + 1], p[colour * 3 + 2]};
  }
  // Scroll-buffer byte of buffer row r, column c.
  u8 buffer(int r, int c) {
    const int row_length = show().scroller_width() + show().glyph_width();
    return show().data8(static_cast<u16>(field::kScrollBuffer + r * row_length + c));
  }

 private:
  std::unique_ptr<Pc> pc_ = std::make_unique<Pc>();
  std::unique_ptr<Player> player_;
  LastFrame last_;
};

}  // namespace sp::test

namespace sp::test {

// The test font: code 'A' + i (i < 26) has its cell at sheet x = 26 (i mod 12), y = 26 (i div 12),
// and its pixel (row r, column c) has colour glyph_colour(i, r, c): the column, the row modulo 4
// and the parity of i can be read back from a colour. Colours 250 to 255 are never used.
inline u8 glyph_colour(int i, int r, int c) {
  return static_cast<u8>(1 + c + 32 * (r % 4) + 128 * (i % 2));
}
inline int column_of(u8 colour) {
  return (colour & 31) - 1;
}
inline int row_of(u8 colour) {
  return (colour >> 5) & 3;
}
inline int parity_of(u8 colour) {
  return colour >> 7;
}
inline u16 cell_offset(int i) {
  return static_cast<u16>(26 * (i % 12) + 26 * 320 * (i / 12));
}

inline ShowBuilder& with_test_font(ShowBuilder& b, u16 width, u16 height) {
  b.glyph_size(width, height);
  for (int i = 0; i < 26; ++i) {
    b.glyph_offset(static_cast<u8>('A' + i), cell_offset(i));
    b.glyph_offset(static_cast<u8>('a' + i), cell_offset(i));
    const int x0 = 26 * (i % 12);
    const int y0 = 26 * (i / 12);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) b.font_pixel(x0 + c, y0 + r, glyph_colour(i, r, c));
    }
  }
  return b;
}

// A straight path: column c at x = x0 + c on line y0, rows going down one line each.
inline std::vector<u16> straight_path(int columns, int x0 = 0, int y0 = 0) {
  std::vector<u16> path(columns);
  for (int c = 0; c < columns; ++c) path[c] = static_cast<u16>(y0 * 320 + x0 + c);
  return path;
}

// The script's control codes, as ints for bytes_of.
namespace code {
inline constexpr int RESTART = 0xE7;
inline constexpr int SPEED_UP = 0xF2;
inline constexpr int SLOW_DOWN = 0xF3;
inline constexpr int CYCLE_ADD = 0xFA;
inline constexpr int CYCLE_RESTORE = 0xFB;
inline constexpr int CYCLE_DROP = 0xFC;
inline constexpr int PALETTE_COPY = 0xFD;
}  // namespace code

// Script bytes: glyph codes as characters, control codes from `code`.
inline std::vector<u8> bytes_of(std::initializer_list<int> codes) {
  std::vector<u8> out;
  for (int b : codes) out.push_back(static_cast<u8>(b));
  return out;
}

}  // namespace sp::test
