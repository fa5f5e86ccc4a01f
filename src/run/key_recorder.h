// The keys of a run, as they reached the emulated keyboard, written back in the `--keys` syntax
// so that the same run can be played or recorded again, frame for frame.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "run/key_list.h"

namespace sp {

// A key list in the `--keys` syntax that gives exactly these bytes at these frames: `pre` items
// first, then the frames in order; key names where the bytes spell a key's press, release or
// both, xNN for any other byte.
std::string format_key_list(const KeySchedule& keys);

// Every byte that the emulated keyboard controller receives, at the frame whose wait delivered
// it (`pre` before the first wait): scheduled keys and a real-time host's live keys alike.
class KeyRecorder {
 public:
  explicit KeyRecorder(Pc& pc);
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;
  ~KeyRecorder();

  const KeySchedule& delivered() const { return keys_; }
  std::string key_list() const { return format_key_list(keys_); }

 private:
  Pc& pc_;
  KeySchedule keys_;
};

}  // namespace sp
