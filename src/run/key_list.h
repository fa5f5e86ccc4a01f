// The `--keys` list: key events at frames, as set 1 bytes for the emulated keyboard controller.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/types.h"

namespace sp {

struct KeySchedule {
  std::vector<u8> before_start;             // `pre` items: in the BIOS buffer at start
  std::map<u32, std::vector<u8>> at_frame;  // bytes delivered during the wait of that frame
};

class KeyListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses "WHEN:KEY,..." (WHEN a frame number or `pre`; KEY a name, +name, -name or xNN).
KeySchedule parse_key_list(std::string_view list);

// The set 1 press bytes of a key name (E0h first for the extended keys; the six Pause bytes),
// or nothing for an unknown name.
std::optional<std::vector<u8>> key_press_bytes(std::string_view name);
std::optional<std::vector<u8>> key_release_bytes(std::string_view name);

// The keys of `delivered` (a run's keys) at frames up to `last`: what a replay that goes on from
// frame `last` presses again, so that the show sees the same keys at the same frames.
KeySchedule keys_up_to(const KeySchedule& delivered, u32 last);

// Every key name, in the order of the table.
std::vector<std::string> key_names();

}  // namespace sp
