// One run of a show on the emulated PC, shared by every host: the key schedule, the frame limit
// and the trace. A host adds itself as a FrameSink to see (and feed keys into) every frame.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cpu8086/cpu8086.h"
#include "host/key_list.h"
#include "pc/pc.h"
#include "player/player.h"
#include "show/show_file.h"

namespace sp {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called in the wait that presents the frame, after its scheduled keys were delivered.
  virtual void frame(Pc& pc, u32 number) = 0;
};

// Thrown by a FrameSink to end the run at once (the window was closed, Ctrl+C in a terminal).
struct HostQuit {};

// Which code plays the show: the native player, or the show file's own code on the 8086 core.
enum class Core { kNative, k8086 };

struct SessionOptions {
  Core core = Core::kNative;
  u32 frame_limit = 42000;  // ten minutes of show time
  KeySchedule keys;
  std::string program_name = "DEMO";  // what the DOS prompt shows at start
  bool validated = true;              // the show passed validation (fast paths allowed)
  // The 8086 core's budget of instructions between two frames.
  std::uint64_t instructions_per_frame = Cpu8086::kInstructionsPerFrame;
};

struct SessionResult {
  enum class End { kProgramExit, kFrameLimit, kHostQuit };
  End end = End::kProgramExit;
  u8 exit_code = 0;
  u32 frames = 0;
};

class Session : private RetraceListener {
 public:
  Session(const ShowFile& file, SessionOptions options);
  ~Session() override;

  void add_sink(FrameSink* sink) { sinks_.push_back(sink); }
  void remove_sink(FrameSink* sink) { std::erase(sinks_, sink); }
  void set_trace(std::ostream* trace) { trace_ = trace; }

  // Plays the show to its end, its frame limit or a host's quit. A ShowHalted (CodeStopped on
  // the 8086 core) escapes.
  SessionResult run();

  Pc& pc() { return *pc_; }
  Player& player() { return *player_; }  // the native core's

 private:
  void on_frame(Pc& pc, u32 frame) override;

  SessionOptions options_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Player> player_;
  std::unique_ptr<Cpu8086> cpu_;
  std::vector<FrameSink*> sinks_;
  std::ostream* trace_ = nullptr;
};

}  // namespace sp
