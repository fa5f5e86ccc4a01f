// The keys of a run, as they reached the emulated keyboard, written back in the `--keys` syntax
// so that the same run can be played or recorded again, frame for frame.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/key_list.h"
#include "host/session.h"

namespace sp {

// A key list in the `--keys` syntax that gives exactly these bytes at these frames: `pre` items
// first, then the frames in order; key names where the bytes spell a key's press, release or
// both, xNN for any other byte.
std::string format_key_list(const KeySchedule& keys);

// Add it to the Session as a FrameSink: it notes the scheduled keys of every frame that was
// presented. A real-time host calls pressed() with the bytes it sends for live keys.
class KeyRecorder : public FrameSink {
 public:
  explicit KeyRecorder(KeySchedule scheduled) : scheduled_(std::move(scheduled)) {}

  void frame(Pc& pc, u32 number) override;

  // Bytes a host sent with Pc::keyboard_send during the wait of frame `number`, in order. In
  // each frame the scheduled keys come first, as the Session delivers them before its sinks.
  void pressed(u32 number, std::span<const u8> bytes);

  // Every byte delivered so far: the `pre` bytes, the scheduled bytes of the presented frames,
  // the live bytes.
  KeySchedule delivered() const;
  std::string key_list() const { return format_key_list(delivered()); }

 private:
  KeySchedule scheduled_;
  std::set<u32> presented_;
  std::map<u32, std::vector<u8>> live_;
};

}  // namespace sp
