/*
 * Builds an emulated PC with one of two cores to play the show, and runs it until an exception
 * ends the run. While the core works, the Pc reports each frame to on_frame as its retrace
 * listener, which writes the trace, sends the scheduled keys and calls the sinks. A frame limit or
 * a sink's HostQuit is thrown out through the core to run(), which turns it into a result.
 */
#include "host/session.h"

#include "host/trace.h"

namespace sp {
namespace {
struct FrameLimitReached {};
}  // namespace

Session::Session(const ShowFile& file, SessionOptions options)
    : options_(std::move(options)), pc_(std::make_unique<Pc>()) {
  pc_->boot_dos(options_.program_name);
  if (options_.core == Core::k8086) {
    cpu_ = std::make_unique<Cpu8086>(*pc_, file, options_.instructions_per_frame);
    return;
  }
  load_show(*pc_, file);
  player_ = std::make_unique<Player>(*pc_);
  player_->validated = options_.validated;
}

Session::~Session() {
  cpu_.reset();
  player_.reset();
  pc_->set_retrace_listener(nullptr);
}

void Session::on_frame(Pc& pc, u32 frame) {
  // With a limit of 3, the check at the end throws once frame 2 has been traced and given to the
  // sinks. This one catches a number already at the limit, as with a limit of 0, before anything
  // is written or sent.
  if (frame >= options_.frame_limit) throw FrameLimitReached{};
  if (trace_ != nullptr) *trace_ << trace_frame_line(frame, pc.video());
  if (auto keys = options_.keys.at_frame.find(frame); keys != options_.keys.at_frame.end()) {
    for (u8 byte : keys->second) pc.keyboard_send(byte);
  }
  for (FrameSink* sink : sinks_) sink->frame(pc, frame);
  if (frame + 1 >= options_.frame_limit) throw FrameLimitReached{};
}

SessionResult Session::run() {
  Pc& pc = *pc_;
  for (u8 byte : options_.keys.before_start) pc.keyboard_send(byte);
  pc.set_retrace_listener(this);
  if (trace_ != nullptr) *trace_ << trace_header();
  SessionResult result;
  try {
    if (cpu_) {
      cpu_->run();
    } else {
      run_show(*player_);
    }
  } catch (const ProgramExit& exit) {
    result.end = SessionResult::End::kProgramExit;
    result.exit_code = exit.code;
    if (trace_ != nullptr) *trace_ << trace_end_line(pc, exit.code);
  } catch (const FrameLimitReached&) {
    result.end = SessionResult::End::kFrameLimit;
    if (trace_ != nullptr) *trace_ << trace_stop_line(options_.frame_limit);
  } catch (const HostQuit&) {
    result.end = SessionResult::End::kHostQuit;
    if (trace_ != nullptr) *trace_ << trace_stop_line(pc.frames_presented());
  }
  // An exception that none of the handlers takes skips this line; the destructor then clears the
  // listener.
  pc.set_retrace_listener(nullptr);
  // At a frame limit the wait that would present frame N counts in the Pc, not on the screen.
  result.frames =
      result.end == SessionResult::End::kFrameLimit ? options_.frame_limit : pc.frames_presented();
  if (trace_ != nullptr) trace_->flush();
  return result;
}

}  // namespace sp
