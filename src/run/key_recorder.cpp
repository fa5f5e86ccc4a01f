/*
 * Records the key bytes that the Pc's keyboard tap reports, by frame, and writes such a schedule
 * back as list text. format_key_list passes each group of bytes to append_items, which takes the
 * longest matching item from a table built once out of the known key names. Parsing the text gives
 * the same bytes at the same frames.
 */
#include "run/key_recorder.h"

#include <algorithm>
#include <cstdio>

namespace sp {
namespace {

struct Spelling {
  std::vector<u8> bytes;
  std::string text;
};

// Every item text with its bytes, longest first, so that a whole key (press and release) wins
// over its press alone.
const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> table = [] {
    std::vector<Spelling> all;
    for (const std::string& name : key_names()) {
      // Both lookups know each name that key_names returns, so the optionals hold a value.
      const std::vector<u8> press = *key_press_bytes(name);
      const std::vector<u8> release = *key_release_bytes(name);
      std::vector<u8> both = press;
      both.insert(both.end(), release.begin(), release.end());
      all.push_back({both, name});
      // Without a release, as for Pause, the press alone is already the plain name.
      if (!release.empty()) {
        all.push_back({press, "+" + name});
        all.push_back({release, "-" + name});
      }
    }
    std::stable_sort(all.begin(), all.end(), [](const Spelling& a, const Spelling& b) {
      return a.bytes.size() > b.bytes.size();
    });
    return all;
  }();
  return table;
}

// For example, 1E 9E 1E at frame 7 becomes 7:a,7:+a; an empty group adds nothing.
void append_items(std::string& out, const std::string& when, const std::vector<u8>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string text;
    std::size_t length = 1;
    for (const Spelling& s : spellings()) {
      if (s.bytes.size() <= bytes.size() - at &&
          std::equal(s.bytes.begin(), s.bytes.end(), bytes.begin() + at)) {
        text = s.text;
        length = s.bytes.size();
        break;
      }
    }
    // No spelling fits here, as with a lone E0: that one byte becomes xe0 and the scan goes on
    // after it.
    if (text.empty()) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02x", bytes[at]);
      text = hex;
    }
    if (!out.empty()) out += ',';
    out += when + ":" + text;
    at += length;
  }
}

}  // namespace

std::string format_key_list(const KeySchedule& keys) {
  std::string out;
  append_items(out, "pre", keys.before_start);
  for (const auto& [frame, bytes] : keys.at_frame) append_items(out, std::to_string(frame), bytes);
  return out;
}

KeyRecorder::KeyRecorder(Pc& pc) : pc_(pc) {
  pc_.set_keyboard_tap([this](u8 byte) {
    // During the wait of frame n the Pc has counted n + 1 frames; before the first, none.
    const u32 frames = pc_.frames_presented();
    if (frames == 0) {
      keys_.before_start.push_back(byte);
    } else {
      keys_.at_frame[frames - 1].push_back(byte);
    }
  });
}

KeyRecorder::~KeyRecorder() {
  // The tap holds this recorder's address, so it must not stay installed after the recorder is
  // gone.
  pc_.set_keyboard_tap({});
}

}  // namespace sp
