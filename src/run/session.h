// One run of a show on the emulated PC, as the front end drives it: the core that plays, the key
// schedule, the frame limit and the trace, with the hosts (run/host.h) that show the run.
//
// src/run holds what meets in a run and nothing of any one host: the interface a host implements
// (host.h, with how a run ends), the interface of a core and the native core (core.h), this
// session, the --keys schedule (key_list.h) and the keys a run delivered (key_recorder.h), the
// frame trace (trace.h), the signals that stop a run (stop_signals.h) and the exit statuses
// (exit_status.h). The hosts are in src/host, one folder each; the 8086 core in src/cpu8086.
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
  CoreMaker core = make_native_core;
  bool fast_paths = true;  // the show passed validation: the core may take its fast paths
  std::uint64_t instructions_per_frame = CoreOptions{}.instructions_per_frame;  // the 8086 core's
};

class Session : private RetraceListener, private KeyPort {
 public:
  // Boots DOS and makes the show's core, which loads the show.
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
