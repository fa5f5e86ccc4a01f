/*
 * Turns the text of a key list into scan-code bytes grouped by the frame that delivers them.
 * parse_key_list cuts the text at commas and each item at its colon, and item_bytes turns the key
 * part into bytes with the help of one table of names. The press, release and name lookups read
 * the same table, with Pause handled apart because its sequence does not fit a row. Text that does
 * not parse throws KeyListError, so a caller gets a whole schedule or none.
 */
#include "run/key_list.h"

#include <array>
#include <charconv>

namespace sp {
namespace {

struct KeyName {
  std::string_view name;
  u8 code;
  bool extended;
};

// Names must be unique, since find_key takes the first match. Codes need not be: kp7 and home
// share 0x47 and differ only in the E0h prefix. Codes stay below 0x80, the bit that marks a
// release.
constexpr std::array kKeys = {
    KeyName{"esc", 0x01, false},         KeyName{"1", 0x02, false},
    KeyName{"2", 0x03, false},           KeyName{"3", 0x04, false},
    KeyName{"4", 0x05, false},           KeyName{"5", 0x06, false},
    KeyName{"6", 0x07, false},           KeyName{"7", 0x08, false},
    KeyName{"8", 0x09, false},           KeyName{"9", 0x0A, false},
    KeyName{"0", 0x0B, false},           KeyName{"minus", 0x0C, false},
    KeyName{"equals", 0x0D, false},      KeyName{"backspace", 0x0E, false},
    KeyName{"tab", 0x0F, false},         KeyName{"q", 0x10, false},
    KeyName{"w", 0x11, false},           KeyName{"e", 0x12, false},
    KeyName{"r", 0x13, false},           KeyName{"t", 0x14, false},
    KeyName{"y", 0x15, false},           KeyName{"u", 0x16, false},
    KeyName{"i", 0x17, false},           KeyName{"o", 0x18, false},
    KeyName{"p", 0x19, false},           KeyName{"lbracket", 0x1A, false},
    KeyName{"rbracket", 0x1B, false},    KeyName{"enter", 0x1C, false},
    KeyName{"lctrl", 0x1D, false},       KeyName{"a", 0x1E, false},
    KeyName{"s", 0x1F, false},           KeyName{"d", 0x20, false},
    KeyName{"f", 0x21, false},           KeyName{"g", 0x22, false},
    KeyName{"h", 0x23, false},           KeyName{"j", 0x24, false},
    KeyName{"k", 0x25, false},           KeyName{"l", 0x26, false},
    KeyName{"semicolon", 0x27, false},   KeyName{"quote", 0x28, false},
    KeyName{"backquote", 0x29, false},   KeyName{"lshift", 0x2A, false},
    KeyName{"backslash", 0x2B, false},   KeyName{"z", 0x2C, false},
    KeyName{"x", 0x2D, false},           KeyName{"c", 0x2E, false},
    KeyName{"v", 0x2F, false},           KeyName{"b", 0x30, false},
    KeyName{"n", 0x31, false},           KeyName{"m", 0x32, false},
    KeyName{"comma", 0x33, false},       KeyName{"period", 0x34, false},
    KeyName{"slash", 0x35, false},       KeyName{"rshift", 0x36, false},
    KeyName{"kp-multiply", 0x37, false}, KeyName{"lalt", 0x38, false},
    KeyName{"space", 0x39, false},       KeyName{"capslock", 0x3A, false},
    KeyName{"f1", 0x3B, false},          KeyName{"f2", 0x3C, false},
    KeyName{"f3", 0x3D, false},          KeyName{"f4", 0x3E, false},
    KeyName{"f5", 0x3F, false},          KeyName{"f6", 0x40, false},
    KeyName{"f7", 0x41, false},          KeyName{"f8", 0x42, false},
    KeyName{"f9", 0x43, false},          KeyName{"f10", 0x44, false},
    KeyName{"numlock", 0x45, false},     KeyName{"scrolllock", 0x46, false},
    KeyName{"kp7", 0x47, false},         KeyName{"kp8", 0x48, false},
    KeyName{"kp9", 0x49, false},         KeyName{"kp-minus", 0x4A, false},
    KeyName{"kp4", 0x4B, false},         KeyName{"kp5", 0x4C, false},
    KeyName{"kp6", 0x4D, false},         KeyName{"kp-plus", 0x4E, false},
    KeyName{"kp1", 0x4F, false},         KeyName{"kp2", 0x50, false},
    KeyName{"kp3", 0x51, false},         KeyName{"kp0", 0x52, false},
    KeyName{"kp-period", 0x53, false},   KeyName{"f11", 0x57, false},
    KeyName{"f12", 0x58, false},         KeyName{"kp-enter", 0x1C, true},
    KeyName{"rctrl", 0x1D, true},        KeyName{"kp-divide", 0x35, true},
    KeyName{"ralt", 0x38, true},         KeyName{"home", 0x47, true},
    KeyName{"up", 0x48, true},           KeyName{"pgup", 0x49, true},
    KeyName{"left", 0x4B, true},         KeyName{"right", 0x4D, true},
    KeyName{"end", 0x4F, true},          KeyName{"down", 0x50, true},
    KeyName{"pgdn", 0x51, true},         KeyName{"insert", 0x52, true},
    KeyName{"delete", 0x53, true},
};

// The E1h prefix and two codes, then the same again with bit 7 set in the codes: 1D 45 becomes 9D
// C5.
constexpr std::array<u8, 6> kPauseBytes = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

const KeyName* find_key(std::string_view name) {
  for (const KeyName& key : kKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

std::vector<u8> bytes_of(const KeyName& key, bool release) {
  std::vector<u8> bytes;
  if (key.extended) bytes.push_back(0xE0);
  // A release is the press code with bit 7 set, and the prefix comes first in both: left gives E0
  // 4B pressed and E0 CB released.
  bytes.push_back(static_cast<u8>(release ? key.code | 0x80 : key.code));
  return bytes;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `item` is the whole WHEN:KEY text and serves only the error messages. `fail` always throws, so
// the lines after a call to it can rely on its check.
std::vector<u8> item_bytes(std::string_view key, std::string_view item) {
  auto fail = [&](const std::string& why) {
    throw KeyListError("--keys: item '" + std::string(item) + "': " + why);
  };
  // Must precede the reads of key[0] below, which need at least one character.
  if (key.empty()) fail("no key after ':'");
  auto is_byte = [](std::string_view k) {
    return k.size() == 3 && k[0] == 'x' && hex_digit(k[1]) >= 0 && hex_digit(k[2]) >= 0;
  };
  // x1c gives 1 << 4 | 12, the byte 1Ch, sent alone with no release added.
  if (is_byte(key)) return {static_cast<u8>(hex_digit(key[1]) << 4 | hex_digit(key[2]))};
  const bool press_only = key[0] == '+';
  const bool release_only = key[0] == '-';
  const std::string_view name = press_only || release_only ? key.substr(1) : key;
  if (is_byte(name)) fail("a byte xNN takes no '+' or '-'");
  // A name of one character is left out because x is itself a key; x5 or x123 gets this message
  // instead of the unknown-name one.
  if (name.size() > 1 && name[0] == 'x' && !find_key(name)) {
    fail("'" + std::string(name) +
         "' is not a byte: write xNN with exactly two hexadecimal digits");
  }
  std::vector<u8> bytes;
  if (name == "pause") {
    if (!release_only) bytes.assign(kPauseBytes.begin(), kPauseBytes.end());
    return bytes;  // Pause has no release
  }
  const KeyName* found = find_key(name);
  if (found == nullptr)
    fail("unknown key name '" + std::string(name) + "' (key names are lower case, as in --help)");
  // A plain name runs both steps, press before release: a gives 1E 9E, +a only 1E, -a only 9E.
  if (!release_only) bytes = bytes_of(*found, false);
  if (!press_only) {
    const auto release = bytes_of(*found, true);
    bytes.insert(bytes.end(), release.begin(), release.end());
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<u8>> key_press_bytes(std::string_view name) {
  if (name == "pause") return std::vector<u8>(kPauseBytes.begin(), kPauseBytes.end());
  const KeyName* key = find_key(name);
  if (key == nullptr) return std::nullopt;
  return bytes_of(*key, false);
}

std::optional<std::vector<u8>> key_release_bytes(std::string_view name) {
  // An empty list, unlike nullopt, says that the name is known but has no release bytes.
  if (name == "pause") return std::vector<u8>{};
  const KeyName* key = find_key(name);
  if (key == nullptr) return std::nullopt;
  return bytes_of(*key, true);
}

std::vector<std::string> key_names() {
  std::vector<std::string> names;
  for (const KeyName& key : kKeys) names.emplace_back(key.name);
  // Pause has no row in the table, so it is added here; both lookups above accept it.
  names.emplace_back("pause");
  return names;
}

KeySchedule parse_key_list(std::string_view list) {
  KeySchedule schedule;
  if (list.empty()) return schedule;
  std::size_t start = 0;
  // The test is <= so that a comma at the very end leads to one more, empty item and its error;
  // with < a list ending in a comma would be accepted.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t colon = item.find(':');
    if (item.empty())
      throw KeyListError("--keys: an empty item (two commas, or a comma at an end)");
    if (colon == std::string_view::npos) {
      throw KeyListError("--keys: item '" + std::string(item) +
                         "': write WHEN:KEY, for example 200:esc");
    }
    const std::string_view when = item.substr(0, colon);
    const std::vector<u8> bytes = item_bytes(item.substr(colon + 1), item);
    if (when == "pre") {
      schedule.before_start.insert(schedule.before_start.end(), bytes.begin(), bytes.end());
    } else {
      u32 frame = 0;
      const auto [end, error] = std::from_chars(when.data(), when.data() + when.size(), frame);
      // The whole of WHEN must be digits that fit 32 bits: 12x stops early at the x, -1 has no
      // digit at its start, and 4294967296 is out of range.
      if (when.empty() || error != std::errc{} || end != when.data() + when.size()) {
        throw KeyListError("--keys: item '" + std::string(item) + "': '" + std::string(when) +
                           "' is not a frame number or 'pre'");
      }
      // Items may name frames in any order or repeat one. Bytes for the same frame join in list
      // order, so 5:a,5:b stores 1E 9E 30 B0 under frame 5.
      auto& at = schedule.at_frame[frame];
      at.insert(at.end(), bytes.begin(), bytes.end());
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return schedule;
}

KeySchedule keys_up_to(const KeySchedule& delivered, u32 last) {
  KeySchedule keys;
  keys.before_start = delivered.before_start;
  for (const auto& [frame, bytes] : delivered.at_frame) {
    // The map runs in ascending frame order, so nothing after this one can qualify; frame `last`
    // itself is kept.
    if (frame > last) break;
    keys.at_frame.emplace(frame, bytes);
  }
  return keys;
}

}  // namespace sp
