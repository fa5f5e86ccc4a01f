// The BIOS keyboard handler of the emulated PC: set 1 bytes at port 60h become keystrokes in the
// 15-entry key buffer and changes of the shift and lock state; the interrupt 09h path itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"

namespace sp {
namespace {

void send(Pc& pc, const std::vector<u8>& bytes) {
  for (u8 b : bytes) pc.keyboard_send(b);
}

// Asks before each read because bios_read_key waits for a key when the buffer is empty. The buffer
// is empty afterwards.
std::vector<u16> drain(Pc& pc) {
  std::vector<u16> keys;
  while (pc.bios_key_available()) keys.push_back(pc.bios_read_key());
  return keys;
}

struct ByteCase {
  std::string name;
  std::vector<u8> bytes;
  std::vector<u16> keys;  // scan code << 8 | character, oldest first
  // State expected after the last byte. A case that leaves it out expects no modifier held and no
  // lock on.
  u8 shift_flags = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ByteCase's namespace.
// Without it a failure would dump the raw bytes of the struct.
void PrintTo(const ByteCase& c, std::ostream* os) {
  *os << c.name;
}

class BiosKeyboard : public testing::TestWithParam<ByteCase> {};

// Each case gets a new Pc, so no held key, lock or pending prefix carries over from another case.
TEST_P(BiosKeyboard, BytesGiveKeystrokesAndShiftState) {
  const ByteCase& c = GetParam();
  Pc pc;
  send(pc, c.bytes);
  EXPECT_EQ(pc.bios_shift_flags(), c.shift_flags);
  EXPECT_EQ(drain(pc), c.keys);
}

constexpr u8 kLShift = Pc::kLeftShift;
constexpr u8 kRShift = Pc::kRightShift;

// A plain key has its character in the low byte, 1E giving 1E61 for 'a'; a key after E0 has E0
// there, so E0 48 gives 48E0. E0 2A and E0 AA leave the shift state alone, but E0 36 does set
// right shift. E1 swallows the two bytes after it, so the 1D and 45 of pause neither hold Ctrl nor
// toggle Num Lock, and it also cancels an E0 still waiting: the 48 after it reads as 4800.
INSTANTIATE_TEST_SUITE_P(
    Cases, BiosKeyboard,
    testing::Values(
        ByteCase{"press_and_release", {0x1E, 0x9E}, {0x1E61}},
        ByteCase{"releases_add_nothing", {0x9E, 0x81, 0xCA, 0xCE}, {}},
        ByteCase{"every_press_byte_adds_one",
                 {0x00, 0x01, 0x5A, 0x7F},
                 {0x0000, 0x011B, 0x5A00, 0x7F00}},
        ByteCase{"shifted_letter", {0x2A, 0x1E, 0xAA, 0x1E}, {0x1E41, 0x1E61}},
        ByteCase{"left_shift_held", {0x2A}, {}, kLShift},
        ByteCase{"right_shift_released", {0x36, 0xB6}, {}, 0},
        ByteCase{"ctrl_and_alt_held", {0x1D, 0x38}, {}, Pc::kCtrl | Pc::kAlt},
        ByteCase{"e0_modifiers_change_the_state",
                 {0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0x36},
                 {},
                 Pc::kCtrl | Pc::kAlt | kRShift},
        ByteCase{"fake_shift_press_adds_nothing", {0xE0, 0x2A, 0xE0, 0x48}, {0x48E0}, 0},
        ByteCase{"fake_shift_release_keeps_a_real_shift", {0x2A, 0xE0, 0xAA}, {}, kLShift},
        ByteCase{"caps_lock_toggles_on_press", {0x3A, 0xBA, 0x1E}, {0x1E41}, Pc::kCapsLock},
        ByteCase{"caps_lock_twice", {0x3A, 0xBA, 0x3A, 0xBA}, {}, 0},
        ByteCase{
            "num_and_scroll_lock", {0x45, 0xC5, 0x46, 0xC6}, {}, Pc::kNumLock | Pc::kScrollLock},
        ByteCase{"e0_key_press_and_release", {0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},
        ByteCase{"e0_prefix_then_esc", {0xE0, 0x01}, {0x01E0}},
        ByteCase{"pause_adds_nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}, 0},
        ByteCase{"key_after_pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
        ByteCase{"pause_clears_a_pending_prefix", {0xE0, 0xE1, 0x1D, 0x45, 0x48}, {0x4800}},
        // No key combinations: Ctrl+Alt+Del is one keystroke (Delete), Ctrl+Break only toggles
        // the E0-prefixed scroll lock.
        ByteCase{"ctrl_alt_del", {0x1D, 0x38, 0xE0, 0x53}, {0x53E0}, Pc::kCtrl | Pc::kAlt},
        ByteCase{"ctrl_break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6}, {}, Pc::kCtrl | Pc::kScrollLock}),
    [](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

TEST(BiosKeyBuffer, HoldsFifteenKeystrokesOldestFirst) {
  Pc pc;
  // None of the codes 02 to 11 is a modifier, so each press asks for a place; the sixteenth, 11,
  // finds the buffer full and is lost.
  for (u8 code = 0x02; code <= 0x11; ++code) pc.keyboard_send(code);  // 16 presses
  EXPECT_EQ(pc.keystrokes_waiting(), 15);
  EXPECT_EQ(pc.bios_read_key() >> 8, 0x02);
  pc.keyboard_send(0x1E);  // room for one more
  pc.keyboard_send(0x1F);  // full again: dropped
  std::vector<u16> codes;
  for (u16 key : drain(pc)) codes.push_back(static_cast<u16>(key >> 8));
  std::vector<u16> expected;
  // 02 was read above and 11 was dropped, which leaves the 14 codes 03 to 10. With 1E that makes
  // 15 again.
  for (u16 code = 0x03; code <= 0x10; ++code) expected.push_back(code);
  expected.push_back(0x1E);
  EXPECT_EQ(codes, expected);
}

TEST(BiosKeyboardHandler, AcknowledgesEveryByte) {
  Pc pc;
  const u8 control = pc.in8(0x61);
  send(pc, {0x1E, 0x9E, 0xE0, 0xE1});
  // Prefixes and releases count as well: four bytes, four acknowledgements, though only 1E adds a
  // keystroke.
  EXPECT_EQ(pc.end_of_interrupt_count(), 4u);
  EXPECT_EQ(pc.in8(0x61), control);  // bit 7 raised and lowered again
}

TEST(KeyboardInterrupt, BytesSentWhileMaskedArriveOneByOneWhenEnabled) {
  Pc pc;
  pc.disable_interrupts();
  send(pc, {0x1E, 0x9E, 0x30});
  EXPECT_FALSE(pc.bios_key_available());
  // The three bytes waited in order and none replaced another. 1E and 30 give a keystroke each and
  // the release 9E gives none, but all three are acknowledged.
  pc.enable_interrupts();
  EXPECT_EQ(drain(pc), (std::vector<u16>{0x1E61, 0x3062}));
  EXPECT_EQ(pc.end_of_interrupt_count(), 3u);
}

TEST(KeyboardInterrupt, HandlerRunsWithInterruptsDisabled) {
  Pc pc;
  constexpr FarPtr kHandler{0x2000, 0x0100};
  std::vector<std::pair<u8, bool>> seen;  // port 60h, interrupts enabled
  // This handler signals no end of interrupt, and the second byte still reaches it.
  pc.install_routine(kHandler, [&] { seen.emplace_back(pc.in8(0x60), pc.interrupts_enabled()); });
  // Interrupt 9 has its vector at 9 * 4 = 24h in segment 0, the offset word first and the segment
  // word at 26h.
  pc.memory().write16(0, 0x24, kHandler.offset);
  pc.memory().write16(0, 0x26, kHandler.segment);
  send(pc, {0x4A, 0xCA});
  EXPECT_EQ(seen, (std::vector<std::pair<u8, bool>>{{0x4A, false}, {0xCA, false}}));
  EXPECT_TRUE(pc.interrupts_enabled());
  EXPECT_FALSE(pc.bios_key_available());  // the vector's handler, not the BIOS, took them
}

TEST(BiosKeyRead, WaitsFrameByFrameForAKeystroke) {
  struct TypeAtFrame : RetraceListener {
    void on_frame(Pc& pc, u32 frame) override {
      // Frames count from 0, so a key sent in frame 3 ends the wait after four frames.
      if (frame == 3) pc.keyboard_send(0x30);
    }
  } listener;
  Pc pc;
  // The listener is declared before pc and so outlives it; pc is handed only a pointer.
  pc.set_retrace_listener(&listener);
  EXPECT_EQ(pc.bios_read_key(), 0x3062);
  EXPECT_EQ(pc.frames_presented(), 4u);
}

}  // namespace
}  // namespace sp
