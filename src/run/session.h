// One run of a show on the emulated PC, as the front end drives it: the core that plays, the key
// schedule, the frame limit and the trace, with the hosts (run/host.h) that show the run.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "run/core.h"
#include "run/host.h"
#include "run/key_list.h"
#include "run/trace.h"
#include "show/show_file.h"

namespace sp {

struct SessionOptions {
  u32 frame_limit = machine::kDefaultFrameLimit;
  KeySchedule keys;
  std::string program_name = machine::kBuiltinShowName;  // what the DOS prompt shows at start
  CoreKind core = CoreKind::kNative;
  bool fast_paths = true;  // the show passed validation: the core may take its fast paths
  std::uint64_t instructions_per_frame = CoreOptions{}.instructions_per_frame;  // the 8086 core's
};

class Session : private RetraceListener, private KeyPort {
 public:
  // Boots DOS, loads the show and makes its core.
  Session(const ShowFile& file, SessionOptions options);
  ~Session() override;

  // The hosts see the run in the order they were added; they are not owned and may outlive it.
  void add_host(Host* host) { hosts_.push_back(host); }
  void set_trace(std::ostream* trace) { trace_ = trace; }

  // Plays the show to its end, its frame limit, a host's quit or a halt, and tells every host
  // the result. What a host throws other than HostQuit escapes.
  RunResult run();

  // The machine itself, for tests that look inside it.
  Pc& pc() { return *pc_; }

 private:
  void on_frame(Pc& pc, u32 frame) override;
  void send(u8 byte) override { pc_->keyboard_send(byte); }

  SessionOptions options_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Core> core_;
  std::vector<Host*> hosts_;
  std::ostream* trace_ = nullptr;
  FrameTrace frame_trace_;
};

}  // namespace sp
