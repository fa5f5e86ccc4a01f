// The 8086 core: small programs of our own (tests/cpu8086/*.asm, assembled with nasm at build
// time) give the frames, keys and end that the native PC gives for the same operations, and the
// sandbox stops each hostile case with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "cpu8086/cpu8086.h"
#include "cpu8086/cpu8086_core.h"
#include "run/trace.h"
#include "support/fixtures.h"

namespace sp {
namespace {

using test::cpu8086_program;
using test::show_with_program;

test::HeadlessRun run_8086(const std::vector<u8>& exe, const std::string& keys = "",
                           u32 frames = 42000) {
  return test::run_headless(exe, keys, frames, "TEST", make_cpu8086_core);
}

// The same operations on the native PC, traced as a session traces them.
class NativeRun : RetraceListener {
 public:
  explicit NativeRun(const std::string& keys, u32 frame_limit = 42000)
      : keys_(parse_key_list(keys)), limit_(frame_limit) {
    pc_.boot_dos("TEST");
    for (u8 byte : keys_.before_start) pc_.keyboard_send(byte);
    pc_.set_retrace_listener(this);
    trace_ << trace_header();
  }
  ~NativeRun() override { pc_.set_retrace_listener(nullptr); }
  Pc& pc() { return pc_; }

  std::string run(const std::function<void(Pc&)>& operations) {
    try {
      operations(pc_);
    } catch (const ProgramExit& exit) {
      trace_ << trace_end_line(pc_, exit.code);
    } catch (const Limit&) {
      trace_ << trace_stop_line(limit_);
    }
    return trace_.str();
  }

 private:
  struct Limit {};
  void on_frame(Pc& pc, u32 frame) override {
    if (frame >= limit_) throw Limit{};
    const TraceLine line = trace_frame_line(frame, pc.video());
    trace_.write(line.text.data(), static_cast<std::streamsize>(line.size));
    if (auto k = keys_.at_frame.find(frame); k != keys_.at_frame.end()) {
      for (u8 byte : k->second) pc.keyboard_send(byte);
    }
    if (frame + 1 >= limit_) throw Limit{};
  }
  Pc pc_;
  KeySchedule keys_;
  u32 limit_;
  std::ostringstream trace_;
};

void write_bytes(Pc& pc, FarPtr at, std::initializer_list<u8> bytes) {
  for (u8 b : bytes) pc.memory().write8(at.segment, at.offset++, b);
}

TEST(Cpu8086, PlaysABuiltShowEndToEnd) {
  const auto exe = ShowBuilder().executable();
  const auto run = run_8086(exe, "pre:esc");
  ASSERT_EQ(run.result.end, RunResult::End::kProgramExit);
  EXPECT_EQ(run.trace, test::run_headless(exe, "pre:esc").trace);
}

TEST(Cpu8086, DacWritesAndExitCodeMatchTheNativePc) {
  const auto run = run_8086(show_with_program(cpu8086_program("dac")));
  NativeRun native("");
  const std::string expected = native.run([](Pc& pc) {
    pc.bios_set_video_mode(0x13);
    write_bytes(pc, {0x2000, 0}, {63, 0, 0, 0, 63, 0, 0, 0, 63});
    pc.out8(0x3C8, 5);
    pc.outsb(0x3C9, {0x2000, 0}, 9);
    pc.memory().write8(0xA000, 320 * 10 + 20, 5);
    pc.wait_vertical_retrace();
    pc.bios_write_dac_block(0, 3, {0x2000, 0});
    pc.wait_vertical_retrace();
    pc.dos_exit(7);
  });
  EXPECT_EQ(run.trace, expected);
  EXPECT_EQ(test::field_of(run.lines.back(), "exit"), "7");
}

TEST(Cpu8086, EachRetraceWaitPresentsOneFrameAsNatively) {
  const auto run = run_8086(show_with_program(cpu8086_program("retrace")));
  NativeRun native("");
  const std::string expected = native.run([](Pc& pc) {
    pc.bios_set_video_mode(0x13);
    for (u16 i = 0; i < 10; ++i) {
      pc.memory().write8(0xA000, i, 15);
      pc.wait_vertical_retrace();
    }
    pc.bios_set_video_mode(0x03);
    pc.dos_exit(0);
  });
  EXPECT_EQ(run.trace, expected);
  EXPECT_EQ(test::frame_lines(run).size(), 10u);
}

TEST(Cpu8086, FrameLimitStopsInsideTheWait) {
  const auto run = run_8086(show_with_program(cpu8086_program("retrace")), "", 4);
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines.back(), "stop frames=4");
}

TEST(Cpu8086, DollarTextMatchesTheNativeConsole) {
  const auto run = run_8086(show_with_program(cpu8086_program("text")));
  NativeRun native("");
  const std::string expected = native.run([](Pc& pc) {
    const std::string text = "Hello\tworld\r\nba\bc\a$";
    for (std::size_t i = 0; i < text.size(); ++i) {
      pc.memory().write8(0x2000, static_cast<u16>(i), static_cast<u8>(text[i]));
    }
    pc.dos_print_dollar_text({0x2000, 0});
    pc.dos_exit(0);
  });
  EXPECT_EQ(run.trace, expected);
}

TEST(Cpu8086, AProgramsOwnHandlerGetsTheInterruptAndChainsToTheServices) {
  const auto run = run_8086(show_with_program(cpu8086_program("chain")), "pre:a");
  NativeRun native("pre:a");
  const std::string expected = native.run([](Pc& pc) {
    const std::string text = "1 callsK\r\n$";  // one call before the text; K: ZF clear
    for (std::size_t i = 0; i < text.size(); ++i) {
      pc.memory().write8(0x2000, static_cast<u16>(i), static_cast<u8>(text[i]));
    }
    pc.dos_print_dollar_text({0x2000, 0});
    pc.dos_exit(3);
  });
  EXPECT_EQ(run.trace, expected);
}

// The native counterpart of keys.asm: the same filter as a routine at the same place.
std::string native_keys(const std::string& keys, u32 frames = 42000) {
  NativeRun native(keys, frames);
  Pc& pc = native.pc();
  const FarPtr filter{0x1000, 0x0100};
  FarPtr previous{};
  pc.install_routine(filter, [&pc, &previous] {
    if (pc.in8(0x60) == 0x01) return pc.jump_far(previous);
    const u8 control = pc.in8(0x61);
    pc.out8(0x61, control | 0x80);
    pc.out8(0x61, control & 0x7F);
    pc.out8(0x20, 0x20);
  });
  return native.run([&](Pc& pc) {
    pc.disable_interrupts();
    previous = {pc.memory().read16(0, 0x26), pc.memory().read16(0, 0x24)};
    pc.memory().write16(0, 0x24, filter.offset);
    pc.memory().write16(0, 0x26, filter.segment);
    pc.enable_interrupts();
    do pc.wait_vertical_retrace();
    while (!pc.bios_key_available());
    pc.bios_read_key();
    pc.disable_interrupts();
    pc.memory().write16(0, 0x24, previous.offset);
    pc.memory().write16(0, 0x26, previous.segment);
    pc.enable_interrupts();
    pc.bios_read_key();
    pc.dos_exit(0);
  });
}

struct KeyCase {
  const char* name;
  const char* keys;
};

class Cpu8086Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Cpu8086Keys, AHandlerChainedToTheBiosSeesTheKeysAsNatively) {
  const auto run = run_8086(show_with_program(cpu8086_program("keys")), GetParam().keys, 300);
  EXPECT_EQ(run.trace, native_keys(GetParam().keys, 300));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Cpu8086Keys,
    testing::Values(KeyCase{"EscEndsTheWait", "5:esc,9:a"},
                    KeyCase{"OtherKeysAreDropped", "3:a,4:+lshift,5:b,7:esc,7:x1e,20:c"},
                    KeyCase{"PreKeysAreInTheBufferAtStart", "pre:q,6:z"},
                    KeyCase{"ManyBytesInOneFrame", "2:a,2:b,2:esc,2:c,2:d,30:e"},
                    KeyCase{"NoSecondKeyRunsToTheLimit", "4:esc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  u8 choice;
  const char* message;
};

class Cpu8086Stops : public testing::TestWithParam<StopCase> {};

TEST_P(Cpu8086Stops, TheSandboxStopsWithAMessageNamingTheCause) {
  ShowBuilder b;
  b.font_pixel(0x1000 - 0x77B, 0, GetParam().choice);  // image offset 1000h
  const auto exe = show_with_program(cpu8086_program("stops"), b);
  const auto run = run_8086(exe);
  ASSERT_EQ(run.result.end, RunResult::End::kHalted);
  EXPECT_NE(run.result.halted.find(GetParam().message), std::string::npos) << run.result.halted;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, Cpu8086Stops,
    testing::Values(StopCase{"DosFunction", 0, "int 21h function 3Dh is not provided"},
                    StopCase{"Interrupt", 1, "int 33h is not provided"},
                    StopCase{"RunsOn", 2,
                             "the show's code runs on without waiting for the retrace"},
                    StopCase{"Halt", 3, "the show's code halts the processor"},
                    StopCase{"VideoMode", 4, "int 10h function 00h with mode 12h is not provided"},
                    StopCase{"Untranslatable", 5, "cannot translate"},
                    StopCase{"BeyondTheMegabyte", 6, "reaches outside the PC's 1 MiB of memory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cpu8086, LoadsAsDosWouldAndKeepsToTheMegabyte) {
  const auto code = cpu8086_program("machine");
  const u8 immediate[] = {0xB8, 0x17, 0x10};
  const auto at = std::search(code.begin(), code.end(), std::begin(immediate), std::end(immediate));
  ASSERT_NE(at, code.end());
  auto exe = show_with_program(code);
  // One relocation entry, for the immediate of `mov ax, 1017h`.
  const u16 offset = static_cast<u16>(at - code.begin() + 1);
  exe[0x06] = 1;
  exe[0x40] = static_cast<u8>(offset);
  exe[0x41] = static_cast<u8>(offset >> 8);
  exe[0x42] = exe[0x43] = 0;

  const ShowFile file = parse_show_file(exe);
  SessionOptions options;
  options.core = make_cpu8086_core;
  Session session(file, std::move(options));
  const auto result = session.run();
  ASSERT_EQ(result.end, RunResult::End::kProgramExit);
  const Memory& m = session.pc().memory();
  auto word = [&m](int i) { return m.read16(0xB800, static_cast<u16>(0x0F00 + i * 2)); };
  EXPECT_EQ(word(0), Pc::kImageSegment);           // CS
  EXPECT_EQ(word(1), Cpu8086::kPspSegment);        // DS
  EXPECT_EQ(word(2), Cpu8086::kPspSegment);        // ES
  EXPECT_EQ(word(3), Pc::kImageSegment + 0x2E89);  // SS
  EXPECT_EQ(word(4), 0x020E);                      // SP
  EXPECT_EQ(word(5), 0x20CD);                      // int 20h at the PSP's start
  EXPECT_EQ(word(6), 0xFF);                        // an unknown port
  EXPECT_EQ(word(7), 0x5A);                        // FFFF:0020 is 0000:0010
  EXPECT_EQ(word(8), Pc::kImageSegment + 0x1017);  // relocated
}

TEST(Cpu8086, ARelocationTableOutsideTheHeaderIsRefused) {
  auto exe = ShowBuilder().executable();
  exe[0x06] = 60;  // 60 entries from 40h end at 280, past the 224 bytes of the header
  const ShowFile file = parse_show_file(exe);
  EXPECT_THROW(check_dos_load(file), MalformedShow);
}

}  // namespace
}  // namespace sp
