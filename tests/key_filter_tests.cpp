// The key filter: its install and removal over interrupt vector 09h, the handler's pass set, and
// what the keys do to a running show as the headless trace shows it.
#include "keyboard/key_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "run/key_list.h"
#include "show/show_file.h"
#include "support/fixtures.h"

namespace sp {
namespace {

constexpr u32 kVectorLinear = 0x24;  // interrupt 09h: offset word at 24h, segment word at 26h
constexpr u32 kSlotLinear = u32{Pc::kImageSegment} * 16 + kPreviousKeyHandlerOffset;

// A show loaded into a machine, as DOS leaves it before the program runs.
struct Machine {
  Machine() {
    pc.boot_dos("TEST");
    load_show(pc, parse_show_file(ShowBuilder().executable()));
  }
  Pc pc;
  Player player{pc};

  FarPtr vector() const {
    return {pc.memory().read16(0, kVectorLinear + 2), pc.memory().read16(0, kVectorLinear)};
  }
  void send(const std::vector<u8>& bytes) {
    for (u8 b : bytes) pc.keyboard_send(b);
  }
  std::vector<u16> drain() {
    std::vector<u16> keys;
    while (pc.bios_key_available()) keys.push_back(pc.bios_read_key());
    return keys;
  }
};

struct Write {
  u32 linear;
  u8 value;
  bool interrupts;
  friend bool operator==(const Write&, const Write&) = default;
};

// The writes to the vector entry and to previous_key_handler, in order.
std::vector<Write> watch_writes(Machine& m, void (*operation)(Player&)) {
  std::vector<Write> writes;
  m.pc.memory().set_write_watch([&](u32 linear, u8 value) {
    if ((linear >= kVectorLinear && linear < kVectorLinear + 4) ||
        (linear >= kSlotLinear && linear < kSlotLinear + 4)) {
      writes.push_back({linear, value, m.pc.interrupts_enabled()});
    }
  });
  operation(m.player);
  m.pc.memory().set_write_watch({});
  return writes;
}

TEST(KeyFilterInstall, SavesTheVectorThenPointsItAtTheFilterWithInterruptsDisabled) {
  Machine m;
  const std::vector<Write> writes = watch_writes(m, install_key_filter);
  const u16 bios_offset = Pc::kBiosKeyboardHandler.offset;
  const u16 bios_segment = Pc::kBiosKeyboardHandler.segment;
  const std::vector<Write> expected = {
      // previous_key_handler in the slot at image offset 3: offset word, then segment word
      {kSlotLinear, u8(bios_offset), false},
      {kSlotLinear + 1, u8(bios_offset >> 8), false},
      {kSlotLinear + 2, u8(bios_segment), false},
      {kSlotLinear + 3, u8(bios_segment >> 8), false},
      // then the vector entry: offset word first, then segment word
      {kVectorLinear, u8(kKeyFilterEntry.offset), false},
      {kVectorLinear + 1, u8(kKeyFilterEntry.offset >> 8), false},
      {kVectorLinear + 2, u8(kKeyFilterEntry.segment), false},
      {kVectorLinear + 3, u8(kKeyFilterEntry.segment >> 8), false},
  };
  EXPECT_EQ(writes, expected);
  EXPECT_TRUE(m.pc.interrupts_enabled());
  EXPECT_EQ(m.vector(), kKeyFilterEntry);
  EXPECT_EQ(previous_key_handler(m.player), Pc::kBiosKeyboardHandler);
}

TEST(KeyFilterRemove, WritesTheSavedVectorBackWithInterruptsDisabled) {
  Machine m;
  install_key_filter(m.player);
  // Remove does not look at what the entry holds: whatever is there, the saved address returns.
  m.pc.memory().write16(0, kVectorLinear, 0x1234);
  const std::vector<Write> writes = watch_writes(m, remove_key_filter);
  const u16 bios_offset = Pc::kBiosKeyboardHandler.offset;
  const u16 bios_segment = Pc::kBiosKeyboardHandler.segment;
  const std::vector<Write> expected = {
      {kVectorLinear, u8(bios_offset), false},
      {kVectorLinear + 1, u8(bios_offset >> 8), false},
      {kVectorLinear + 2, u8(bios_segment), false},
      {kVectorLinear + 3, u8(bios_segment >> 8), false},
  };
  EXPECT_EQ(writes, expected);
  EXPECT_TRUE(m.pc.interrupts_enabled());
  EXPECT_EQ(m.vector(), Pc::kBiosKeyboardHandler);
  EXPECT_EQ(previous_key_handler(m.player), Pc::kBiosKeyboardHandler);  // keeps its value
  m.send({0x1E});
  EXPECT_EQ(m.drain(), std::vector<u16>{0x1E61});  // every key reaches the buffer again
}

TEST(KeyFilterHandler, PassesOnlyThePressesOfEscKeypadMinusAndKeypadPlus) {
  Machine m;
  install_key_filter(m.player);
  for (int b = 0; b < 256; ++b) m.pc.keyboard_send(static_cast<u8>(b));
  std::vector<u16> codes;
  for (u16 key : m.drain()) codes.push_back(static_cast<u16>(key >> 8));
  EXPECT_EQ(codes, (std::vector<u16>{0x01, 0x4A, 0x4E}));
  // Dropped bytes are acknowledged by the filter, passed ones by the BIOS: one end of
  // interrupt each, and the keyboard's acknowledge pulse leaves port 61h as it was.
  EXPECT_EQ(m.pc.end_of_interrupt_count(), 256u);
  EXPECT_EQ(m.pc.in8(0x61), 0);
  EXPECT_EQ(m.pc.bios_shift_flags(), 0);  // shift and lock presses never reached the BIOS
}

TEST(KeyFilterHandler, LooksAtSingleBytesNotSequences) {
  Machine m;
  install_key_filter(m.player);
  // E0h is dropped, so the BIOS sees a plain 01h; the Pause bytes never reach it either.
  m.send({0xE0, 0x01, 0xE1, 0x4A, 0x4E});
  std::vector<u16> codes;
  for (u16 key : m.drain()) codes.push_back(static_cast<u16>(key >> 8));
  EXPECT_EQ(codes, (std::vector<u16>{0x01, 0x4A, 0x4E}));
}

TEST(KeyFilterHandler, ChainsToWhateverHandlerWasInstalledBefore) {
  Machine m;
  constexpr FarPtr kOther{0x3000, 0x0040};
  std::vector<u8> chained;
  m.pc.install_routine(kOther, [&] { chained.push_back(m.pc.in8(0x60)); });
  m.pc.memory().write16(0, kVectorLinear, kOther.offset);
  m.pc.memory().write16(0, kVectorLinear + 2, kOther.segment);
  install_key_filter(m.player);
  for (int b = 0; b < 256; ++b) m.pc.keyboard_send(static_cast<u8>(b));
  // Only the three press bytes go on, each read again at port 60h by the handler chained to.
  EXPECT_EQ(chained, (std::vector<u8>{0x01, 0x4A, 0x4E}));
  EXPECT_EQ(previous_key_handler(m.player), kOther);
}

TEST(KeyFilterHandler, BiosStateStaysAsItWasAtInstall) {
  Machine m;
  m.send({0x2A});  // left shift held at install
  install_key_filter(m.player);
  m.send({0xAA, 0x3A, 0xBA, 0xE0, 0xE1});  // shift released, caps lock, a prefix, Pause: dropped
  remove_key_filter(m.player);
  EXPECT_EQ(m.pc.bios_shift_flags(), Pc::kLeftShift);
  // Neither the dropped E0h nor the dropped E1h left a prefix or a Pause state in the BIOS.
  m.send({0x1E, 0x48});
  m.send({0x2A, 0xAA, 0x1E});  // pressed and released again: no longer held
  EXPECT_EQ(m.drain(), (std::vector<u16>{0x1E41, 0x4800, 0x1E61}));
}

TEST(KeyFilterHandler, KeysBufferedBeforeInstallStay) {
  Machine m;
  m.send({0x1E, 0x9E});
  install_key_filter(m.player);
  EXPECT_EQ(m.drain(), std::vector<u16>{0x1E61});
}

// --- the running show, through the headless trace

std::vector<u8> show(u8 lead_in = 1, u8 opening = 1, u8 closing = 1) {
  return ShowBuilder().effects(lead_in, opening, closing).executable();
}

struct Ending {
  std::size_t frames;  // frame lines in the trace
  std::string last;    // the last line: the end record's keys= or "stop"
};

Ending ending_of(const test::HeadlessRun& run) {
  const std::string& last = run.lines.back();
  return {test::frame_lines(run).size(),
          last.rfind("end ", 0) == 0 ? "keys=" + test::field_of(last, "keys") : last};
}

struct KeyCase {
  std::string name;
  std::string keys;
  bool ends;  // the show ends after the pass of frame 10
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeysWhileTheShowRuns : public testing::TestWithParam<KeyCase> {};

TEST_P(KeysWhileTheShowRuns, OnlyThreePressesEndIt) {
  const KeyCase& c = GetParam();
  const auto run = test::run_headless(show(), c.keys, 40);
  const Ending e = ending_of(run);
  if (c.ends) {
    EXPECT_EQ(e.frames, 11u) << run.trace;
    EXPECT_EQ(e.last, "keys=0");
  } else {
    EXPECT_EQ(e.frames, 40u);
    EXPECT_EQ(e.last, "stop frames=40");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysWhileTheShowRuns,
    testing::Values(KeyCase{"esc", "10:esc", true}, KeyCase{"kp_minus", "10:kp-minus", true},
                    KeyCase{"kp_plus", "10:kp-plus", true},
                    KeyCase{"esc_press_only", "10:+esc", true},
                    KeyCase{"esc_after_e0", "10:xE0,10:x01", true},
                    KeyCase{"releases", "10:-esc,10:-kp-minus,10:-kp-plus", false},
                    KeyCase{"e0_and_e1_prefixes", "10:xE0,10:xE1", false},
                    KeyCase{"e0_key", "10:up,10:kp-enter,10:rctrl", false},
                    KeyCase{"pause", "10:pause", false},
                    KeyCase{"ctrl_alt_del", "10:+lctrl,10:+lalt,10:delete", false},
                    KeyCase{"ctrl_break", "10:+lctrl,10:xE0,10:x46,10:xE0,10:xC6", false},
                    KeyCase{"shift_and_locks", "10:lshift,10:capslock,10:numlock", false},
                    KeyCase{"pass_key_released_later", "9:-esc,10:-kp-plus", false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeysWhileTheShowRuns, EveryOtherKeyNameIsDropped) {
  for (const std::string& name : key_names()) {
    if (name == "esc" || name == "kp-minus" || name == "kp-plus") continue;
    const auto run = test::run_headless(show(), "3:" + name, 8);
    EXPECT_EQ(run.lines.back(), "stop frames=8") << name;
  }
}

TEST(KeysWhileTheShowRuns, HeldPassKeyRepeatsStayInTheBuffer) {
  const auto run = test::run_headless(show(), "10:+kp-plus,10:+kp-plus,10:+kp-plus,10:+esc", 40);
  const Ending e = ending_of(run);
  EXPECT_EQ(e.frames, 11u);
  EXPECT_EQ(e.last, "keys=3");  // the main loop read one; the player does not empty the buffer
}

struct EarlyCase {
  std::string name;
  u8 lead_in;
  u8 opening;
  std::string keys;
  std::size_t frames;  // frame lines up to the end: the first pass of the main loop included
  std::string last;
};

void PrintTo(const EarlyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeysBeforeTheMainLoop : public testing::TestWithParam<EarlyCase> {};

TEST_P(KeysBeforeTheMainLoop, EndTheShowAfterTheFirstPass) {
  const EarlyCase& c = GetParam();
  const auto run = test::run_headless(show(c.lead_in, c.opening, 1), c.keys, 200);
  const Ending e = ending_of(run);
  EXPECT_EQ(e.frames, c.frames);
  EXPECT_EQ(e.last, c.last);
}

// The lead-in fade takes frames 0-63 and the opening fade-in 64 frames, so the main loop's
// first pass presents frame 64, or frame 0 with neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeysBeforeTheMainLoop,
    testing::Values(EarlyCase{"typed_before_start", 1, 1, "pre:a", 1, "keys=0"},
                    EarlyCase{"two_before_start", 1, 1, "pre:a,pre:b", 1, "keys=1"},
                    EarlyCase{"buffer_full_before_start", 1, 1,
                              "pre:a,pre:b,pre:c,pre:d,pre:e,pre:f,pre:g,pre:h,pre:i,pre:j,"
                              "pre:k,pre:l,pre:m,pre:n,pre:o,pre:p",
                              1, "keys=14"},
                    EarlyCase{"shift_before_start", 1, 1, "pre:lshift", 200, "stop frames=200"},
                    EarlyCase{"during_lead_in", 2, 1, "5:a", 65, "keys=0"},
                    EarlyCase{"esc_during_opening", 1, 2, "5:esc", 65, "keys=0"},
                    EarlyCase{"letter_during_opening", 1, 2, "5:a", 200, "stop frames=200"}),
    [](const testing::TestParamInfo<EarlyCase>& info) { return info.param.name; });

TEST(KeysDuringTheClosing, StayInTheBuffer) {
  // Esc ends the main loop at frame 10; the closing fade-out presents frames 11-74 unfiltered.
  const auto run =
      test::run_headless(show(1, 1, 2), "10:esc,20:a,30:-a,40:lshift,50:b,60:esc,70:up", 200);
  const Ending e = ending_of(run);
  EXPECT_EQ(e.frames, 75u);
  EXPECT_EQ(e.last, "keys=4");  // a, b, esc, up; the release and the shift add nothing
}

}  // namespace
}  // namespace sp
