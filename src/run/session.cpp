/*
 * Drives one run: the constructor boots DOS and makes the core on that Pc, and run() plays it
 * while the Pc calls back on_frame. There the trace line is written, the frame's scheduled keys
 * are sent and the hosts are shown the picture, in that order. on_frame ends a run by throwing
 * through the core's play() into run(), which turns the exception into the result's end, collects
 * the final state and hands it to the hosts.
 */
#include "run/session.h"

#include "run/key_recorder.h"
#include "run/stop_signals.h"
#include "run/trace.h"

namespace sp {
namespace {
struct FrameLimitReached {};
}  // namespace

Session::Session(const ShowFile& file, SessionOptions options)
    : options_(std::move(options)), pc_(std::make_unique<Pc>()) {
  pc_->boot_dos(options_.program_name);
  core_ =
      options_.core(*pc_, file, CoreOptions{options_.fast_paths, options_.instructions_per_frame});
}

Session::~Session() {
  // The core was made on *pc_, so it goes first. Clearing the listener matters when an exception
  // that run() does not catch left this session registered.
  core_.reset();
  pc_->set_retrace_listener(nullptr);
}

void Session::on_frame(Pc& pc, u32 frame) {
  // A signal that asks the program to end stops the run here; the front end ends the program.
  if (stop_signal() != 0) throw HostQuit{};
  if (frame >= options_.frame_limit) throw FrameLimitReached{};
  if (trace_ != nullptr) {
    const TraceLine line = frame_trace_.line(frame, pc);
    trace_->write(line.text.data(), static_cast<std::streamsize>(line.size));
  }
  if (auto keys = options_.keys.at_frame.find(frame); keys != options_.keys.at_frame.end()) {
    for (u8 byte : keys->second) pc.keyboard_send(byte);
  }
  if (!hosts_.empty()) {
    const Frame presented{frame, pc.video()};
    for (Host* host : hosts_) host->present(presented, *this);
  }
  // With a limit of 3, frames 0, 1 and 2 are traced and shown, and the run stops here after frame
  // 2. The check at the top covers a limit of 0, where not even frame 0 is traced.
  if (frame + 1 >= options_.frame_limit) throw FrameLimitReached{};
}

RunResult Session::run() {
  Pc& pc = *pc_;
  for (Host* host : hosts_) host->begin_run();
  // Made before the first key is sent, so that the before_start keys are recorded too.
  KeyRecorder delivered(pc);
  for (u8 byte : options_.keys.before_start) pc.keyboard_send(byte);
  pc.set_retrace_listener(this);
  if (trace_ != nullptr) *trace_ << trace_header();
  RunResult result;
  try {
    core_->play();
  } catch (const ProgramExit& exit) {
    result.end = RunResult::End::kProgramExit;
    result.exit_code = exit.code;
    if (trace_ != nullptr) *trace_ << trace_end_line(pc, exit.code);
  } catch (const FrameLimitReached&) {
    result.end = RunResult::End::kFrameLimit;
    if (trace_ != nullptr) *trace_ << trace_stop_line(options_.frame_limit);
  } catch (const HostQuit&) {
    result.end = RunResult::End::kHostQuit;
    if (trace_ != nullptr) *trace_ << trace_stop_line(pc.frames_presented());
  } catch (const ShowHalted& halted) {
    result.end = RunResult::End::kHalted;  // the trace ends without an end line
    result.halted = halted.what();
  }
  pc.set_retrace_listener(nullptr);
  // At a frame limit the wait that would present frame N counts in the Pc, not on the screen.
  result.frames =
      result.end == RunResult::End::kFrameLimit ? options_.frame_limit : pc.frames_presented();
  result.screen.take(pc.video());
  result.cursor_row = pc.cursor_row();
  result.cursor_column = pc.cursor_column();
  result.standard_output = pc.take_standard_output();
  result.keys = delivered.delivered();
  if (trace_ != nullptr) trace_->flush();
  for (Host* host : hosts_) host->end_run(result);
  return result;
}

}  // namespace sp
