// The --keys list.
#include <gtest/gtest.h>

#include "run/key_list.h"

namespace sp {
namespace {

using Bytes = std::vector<u8>;

// A plain key gives its press byte and then its release byte, the press byte with bit 7 set: a is
// 1E 9E. A '+' keeps only the press and a '-' only the release, while xNN puts in that one byte as
// written.
TEST(KeyList, ItemsBecomeSetOneBytesAtTheirFrames) {
  const auto s =
      parse_key_list("200:a,200:kp-plus,pre:esc,5:+up,5:-up,7:x1F,7:xe0,9:pause,9:-pause");
  EXPECT_EQ(s.before_start, (Bytes{0x01, 0x81}));
  // Items for the same frame append in list order, so a's two bytes come before kp-plus's.
  EXPECT_EQ(s.at_frame.at(200), (Bytes{0x1E, 0x9E, 0x4E, 0xCE}));
  EXPECT_EQ(s.at_frame.at(5), (Bytes{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(s.at_frame.at(7), (Bytes{0x1F, 0xE0}));
  // Two items name pause, yet its six-byte sequence appears once.
  EXPECT_EQ(s.at_frame.at(9), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

// A replay from a frame keeps the keys at frames up to it, that frame's included, and those
// before the start.
TEST(KeyList, KeysUpToAFrame) {
  const KeySchedule delivered = parse_key_list("pre:esc,5:a,9:+b,10:-b");
  // Frame 9 keeps +b but not the -b of frame 10. Frame 0 comes before every numbered item, so only
  // the keys before the start remain.
  const std::pair<u32, std::map<u32, Bytes>> cases[] = {
      {0, {}},
      {5, {{5, {0x1E, 0x9E}}}},
      {9, {{5, {0x1E, 0x9E}}, {9, {0x30}}}},
      {100, delivered.at_frame},
  };
  for (const auto& [last, at_frame] : cases) {
    const KeySchedule kept = keys_up_to(delivered, last);
    EXPECT_EQ(kept.before_start, (Bytes{0x01, 0x81})) << last;
    EXPECT_EQ(kept.at_frame, at_frame) << last;
  }
}

TEST(KeyList, EveryNameHasPressBytes) {
  // The names come from key_names() itself, so a name added there is checked here too.
  for (const auto& name : key_names()) {
    EXPECT_TRUE(key_press_bytes(name).has_value()) << name;
    EXPECT_NO_THROW(parse_key_list("0:" + name)) << name;
  }
  EXPECT_EQ(*key_press_bytes("x"), (Bytes{0x2D}));  // the letter, not a byte
}

TEST(KeyList, MalformedItemsSayWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"10:foo",
       "--keys: item '10:foo': unknown key name 'foo' (key names are lower case, as in --help)"},
      {"10:Esc",
       "--keys: item '10:Esc': unknown key name 'Esc' (key names are lower case, as in --help)"},
      {"esc", "--keys: item 'esc': write WHEN:KEY, for example 200:esc"},
      {"x:esc", "--keys: item 'x:esc': 'x' is not a frame number or 'pre'"},
      {"-1:esc", "--keys: item '-1:esc': '-1' is not a frame number or 'pre'"},
      {"10:", "--keys: item '10:': no key after ':'"},
      {"10:+x1f", "--keys: item '10:+x1f': a byte xNN takes no '+' or '-'"},
      {"10:x1",
       "--keys: item '10:x1': 'x1' is not a byte: write xNN with exactly two hexadecimal digits"},
      {"10:x1g",
       "--keys: item '10:x1g': 'x1g' is not a byte: write xNN with exactly two hexadecimal digits"},
      {"10:esc,,", "--keys: an empty item (two commas, or a comma at an end)"},
  };
  for (const auto& [list, message] : cases) {
    try {
      parse_key_list(list);
      // Reached only when the parser returns normally; without it a list wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << list << " accepted";
    } catch (const KeyListError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace sp
