// Turns the bytes a terminal sends for its keys into key names of the emulated keyboard: plain
// characters (with the shift a US layout needs for them), control characters, and the escape
// sequences of cursor, function and application-keypad keys. A lone Esc is told apart from the
// start of a sequence by time: the caller reports when no byte followed soon enough.
#pragma once

#include <string>
#include <vector>

#include "pc/types.h"

namespace sp {

struct TerminalKey {
  std::string name;  // a key name of the `--keys` list
  bool shift = false;
  bool ctrl = false;
  bool alt = false;

  bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
 public:
  // Takes one byte; appends the keys it completes.
  void feed(u8 byte, std::vector<TerminalKey>& keys);
  // True while an Esc or an unfinished sequence waits for more bytes.
  bool pending() const { return state_ != State::kGround; }
  // No byte came in time: a lone Esc is the Esc key; an unfinished sequence is dropped.
  void time_out(std::vector<TerminalKey>& keys);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

  void ground(u8 byte, bool alt, std::vector<TerminalKey>& keys);
  void finish_csi(u8 final_byte, std::vector<TerminalKey>& keys);

  State state_ = State::kGround;
  std::string parameters_;  // of the CSI or SS3 sequence being read
  int utf8_left_ = 0;       // continuation bytes of a character that maps to no key
};

// The set 1 bytes of a key as a terminal reports it: the modifiers pressed, the key pressed and
// released, the modifiers released (a terminal tells no releases, so each key is a full stroke).
std::vector<u8> key_stroke_bytes(const TerminalKey& key);

}  // namespace sp
