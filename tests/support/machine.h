// A show loaded into an emulated PC, for tests that call the player's routines one by one, and a
// recorder of the frames they present.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "player/player.h"
#include "show/builder.h"
#include "show/show_file.h"

namespace sp::test {

// One presented frame, copied.
using Frame = VideoSnapshot;

class FrameRecorder : public RetraceListener {
 public:
  void on_frame(Pc& pc, u32 frame) override {
    frames.emplace_back(pc.video());
    if (at_frame) at_frame(pc, frame);
  }
  std::vector<Frame> frames;
  std::function<void(Pc&, u32)> at_frame;  // runs after the frame is recorded
};

// DOS has booted and loaded the show; the program has not started.
struct Machine {
  explicit Machine(const ShowBuilder& show = ShowBuilder()) {
    pc.boot_dos("TEST");
    load_show(pc, parse_show_file(show.executable()));
    pc.set_retrace_listener(&recorder);
  }
  ~Machine() { pc.set_retrace_listener(nullptr); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  std::vector<u8> frame_buffer() const {
    return {pc.frame_buffer().begin(), pc.frame_buffer().end()};
  }
  std::array<u8, 768> dac() const {
    std::array<u8, 768> d{};
    std::copy(pc.dac().begin(), pc.dac().end(), d.begin());
    return d;
  }

  Pc pc;
  Player player{pc};
  FrameRecorder recorder;
};

}  // namespace sp::test
