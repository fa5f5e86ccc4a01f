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
#include "util/text.h"

namespace sp {
namespace {

using test::cpu8086_program;
using test::show_with_program;

// Runs the executable on the 8086 core. The program name "TEST" and the default limit of 42000
// frames are the same as in NativeRun; both must agree, or the traces could differ without any
// fault in the core.
test::HeadlessRun run_8086(const std::vector<u8>& exe, const std::string& keys = "",
                           u32 frames = 42000) {
  return test::run_headless(exe, keys, frames, "TEST", make_cpu8086_core);
}

// The same operations on the native PC, traced as a session traces them.
class NativeRun : RetraceListener {
 public:
  // The keys due before the start are sent right after the boot, before the first operation runs.
  // The listener is this object, so it must stay at its address while the PC can call it.
  explicit NativeRun(const std::string& keys, u32 frame_limit = 42000)
      : keys_(parse_key_list(keys)), limit_(frame_limit) {
    pc_.boot_dos("TEST");
    for (u8 byte : keys_.before_start) pc_.keyboard_send(byte);
    pc_.set_retrace_listener(this);
    trace_ << trace_header();
  }
  ~NativeRun() override { pc_.set_retrace_listener(nullptr); }
  Pc& pc() { return pc_; }

  // Plays the operations until one of two exceptions ends them: ProgramExit adds the end line with
  // the exit code, Limit adds the stop line. Operations that simply return would leave a trace
  // without a closing line, so each caller ends with dos_exit or loops until the limit.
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
  // Thrown out of the retrace wait to unwind the operations, so even an endless loop among them
  // ends at the frame limit.
  struct Limit {};
  // Traces the frame first and sends its keys afterwards, so a key scheduled for frame 5 cannot
  // influence the line of frame 5. With a limit of 4 the lines of frames 0-3 are written and the
  // second check throws in frame 3; the first check matters for a limit of 0, where no frame may
  // be traced.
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

// The pointer is taken by value, so advancing its offset leaves the caller's copy alone.
void write_bytes(Pc& pc, FarPtr at, std::initializer_list<u8> bytes) {
  for (u8 b : bytes) pc.memory().write8(at.segment, at.offset++, b);
}

TEST(Cpu8086, PlaysABuiltShowEndToEnd) {
  const auto exe = ShowBuilder().executable();
  const auto run = run_8086(exe, "pre:esc");
  ASSERT_EQ(run.result.end, RunResult::End::kProgramExit);
  // The second run takes the default core of run_headless, with the same executable and keys, so
  // the two traces must agree in every byte.
  EXPECT_EQ(run.trace, test::run_headless(exe, "pre:esc").trace);
}

TEST(Cpu8086, DacWritesAndExitCodeMatchTheNativePc) {
  const auto run = run_8086(show_with_program(cpu8086_program("dac")));
  NativeRun native("");
  // Nine bytes sent to port 3C9h fill three DAC registers, 5 to 7, because the index moves on
  // after each group of three. The pixel at row 10, column 20 then uses register 5. The block call
  // afterwards loads the same nine bytes into registers 0-2, in time for the second frame.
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
  // Comparing the traces alone would not show an exit code lost on both sides alike, so the value
  // is checked by itself as well.
  EXPECT_EQ(test::field_of(run.lines.back(), "exit"), "7");
}

TEST(Cpu8086, EachRetraceWaitPresentsOneFrameAsNatively) {
  const auto run = run_8086(show_with_program(cpu8086_program("retrace")));
  NativeRun native("");
  const std::string expected = native.run([](Pc& pc) {
    pc.bios_set_video_mode(0x13);
    // One more pixel is set before each wait, so all ten frames differ and a skipped or doubled
    // frame shows up in the trace. The mode change afterwards is followed by no wait and adds no
    // frame.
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
  // The header, the lines of frames 0-3 and the stop line make six.
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines.back(), "stop frames=4");
}

TEST(Cpu8086, DollarTextMatchesTheNativeConsole) {
  const auto run = run_8086(show_with_program(cpu8086_program("text")));
  NativeRun native("");
  const std::string expected = native.run([](Pc& pc) {
    // The text covers the control characters the console has to treat specially: tab, carriage
    // return, line feed, backspace and bell. The backspace lets 'c' replace the 'a' before it, and
    // the closing '$' ends the text without being printed.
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
  // No handler is installed on this side. It prints just the text the program must arrive at, so
  // the trace agrees only if the program's handler counted one call and the service behind it
  // found the key sent before the start.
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
  // The routine is installed before the run but takes previous by reference, since the old vector
  // is known only once the operations read it. Only the byte 01h, Esc pressed, goes on to the old
  // handler. Any other byte is dropped here, so the routine itself must acknowledge the keyboard
  // by raising and lowering bit 7 of port 61h, and then signal the end of the interrupt to port
  // 20h.
  pc.install_routine(filter, [&pc, &previous] {
    if (pc.in8(0x60) == 0x01) return pc.jump_far(previous);
    const u8 control = pc.in8(0x61);
    pc.out8(0x61, control | 0x80);
    pc.out8(0x61, control & 0x7F);
    pc.out8(0x20, 0x20);
  });
  return native.run([&](Pc& pc) {
    // The vector of interrupt 9 lies at 9 * 4 = 24h, offset first and segment at 26h. Interrupts
    // stay off while the two words change, so that no key can arrive through a vector that is half
    // old and half new.
    pc.disable_interrupts();
    previous = {pc.memory().read16(0, 0x26), pc.memory().read16(0, 0x24)};
    pc.memory().write16(0, 0x24, filter.offset);
    pc.memory().write16(0, 0x26, filter.segment);
    pc.enable_interrupts();
    // At least one frame passes before the buffer is looked at, even when a key is already waiting
    // from before the start.
    do pc.wait_vertical_retrace();
    while (!pc.bios_key_available());
    pc.bios_read_key();
    // With the old vector back in place, the second read takes any key and no longer just Esc. If
    // none comes, the run ends at the frame limit.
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

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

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

// The choice selects the case inside the test program and must agree with the numbering there. The
// message need only occur somewhere in the text of the stop.
struct StopCase {
  const char* name;
  u8 choice;
  const char* message;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class Cpu8086Stops : public testing::TestWithParam<StopCase> {};

TEST_P(Cpu8086Stops, TheSandboxStopsWithAMessageNamingTheCause) {
  ShowBuilder b;
  // The case number travels to the program inside the show's font data. font_pixel counts from
  // image offset 77Bh, so index 1000h - 77Bh = 885h puts the byte at 1000h.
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

// A header entry that is not a multiple of 1000h: every stop of the processor (each retrace
// poll that presents a frame) resumes at exactly the CS:IP where it stopped.
struct EntryCase {
  const char* name;
  u16 cs;  // relative to the image, as in the header
  u16 ip;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class Cpu8086Entry : public testing::TestWithParam<EntryCase> {};

// Writes the low byte first, as the words of an executable's header are stored.
void set_word(std::vector<u8>& exe, std::size_t at, u16 value) {
  exe[at] = static_cast<u8>(value);
  exe[at + 1] = static_cast<u8>(value >> 8);
}

TEST_P(Cpu8086Entry, TheProgramRunsAsNativelyFromEveryEntry) {
  auto exe = show_with_program(cpu8086_program("entry"));
  // Header offset 14h holds the initial IP and 16h the initial CS, which the loader adds to the
  // segment of the image.
  set_word(exe, 0x14, GetParam().ip);
  set_word(exe, 0x16, GetParam().cs);
  const auto run = run_8086(exe, "", 20);
  NativeRun native("", 20);
  const std::string expected = native.run([](Pc& pc) {
    // Each frame loads one register with a grey of its own, from 8 for register 1 to 40 for
    // register 5. A program that resumed at a wrong address would break this sequence. Five frames
    // stay below the limit of 20, so the run ends by its exit.
    for (u8 reg = 1; reg < 6; ++reg) {
      pc.out8(0x3C8, reg);
      for (int c = 0; c < 3; ++c) pc.out8(0x3C9, static_cast<u8>(reg << 3));
      pc.wait_vertical_retrace();
    }
    pc.dos_exit(0);
  });
  EXPECT_EQ(run.trace, expected) << run.result.halted;
}

// All three entries name the same byte of memory, 10010h: 1000:0010, 0FFF:0020 and 1001:0000. The
// header value FFFFh relies on 16-bit wrap-around, as 1000h + FFFFh gives 0FFFh.
INSTANTIATE_TEST_SUITE_P(Entries, Cpu8086Entry,
                         testing::Values(EntryCase{"Segment1000", 0x0000, 0x0010},
                                         EntryCase{"Segment0FFF", 0xFFFF, 0x0020},
                                         EntryCase{"Segment1001", 0x0001, 0x0000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same program copied to segments whose base is not a multiple of 64 KiB, its keyboard
// handler there too: every stop of the processor resumes where it stopped.
class Cpu8086FarCode : public testing::TestWithParam<u16> {};

TEST_P(Cpu8086FarCode, RunsAsNativelyInEverySegment) {
  ShowBuilder b;
  // The segment takes two bytes of font data, low byte at image offset 1000h and high byte at
  // 1001h, where the program can read it as one word.
  b.font_pixel(0x1000 - 0x77B, 0, static_cast<u8>(GetParam()));
  b.font_pixel(0x1001 - 0x77B, 0, static_cast<u8>(GetParam() >> 8));
  const auto run = run_8086(show_with_program(cpu8086_program("far"), b), "1:a,3:b", 20);
  NativeRun native("1:a,3:b", 20);
  Pc& pc = native.pc();
  u8 count = 0;
  const FarPtr handler{GetParam(), 0x50};
  FarPtr previous{};
  // Counts an interrupt and then passes it on, so the old handler still does the acknowledging.
  // previous is filled in by the operations below before the vector leads here.
  pc.install_routine(handler, [&] {
    ++count;
    pc.jump_far(previous);
  });
  const std::string expected = native.run([&](Pc& pc) {
    previous = {pc.memory().read16(0, 0x26), pc.memory().read16(0, 0x24)};
    pc.memory().write16(0, 0x24, handler.offset);
    pc.memory().write16(0, 0x26, handler.segment);
    for (u8 reg = 1; reg < 6; ++reg) {
      pc.out8(0x3C8, reg);
      for (int c = 0; c < 3; ++c) pc.out8(0x3C9, static_cast<u8>(reg << 3));
      pc.wait_vertical_retrace();
    }
    pc.dos_exit(count);
  });
  EXPECT_EQ(run.trace, expected) << run.result.halted;
  // Two keys, each with a byte for the press and one for the release, make four interrupts, and
  // the count comes out as the exit code.
  EXPECT_EQ(test::field_of(run.lines.back(), "exit"), "4") << "two bytes a key";
}

INSTANTIATE_TEST_SUITE_P(Segments, Cpu8086FarCode,
                         testing::Values(0x7FFF, 0x8000, 0x9000, 0x9010, 0xEFFF, 0xF100, 0xF7FF,
                                         0xF800, 0xFC00),
                         [](const auto& info) { return hex(info.param, 4); });

// Runaway programs of every kind stop in the frame where they run away, with one message: the
// budget counts the work deterministically, so the stop is the same on every run and machine (the
// default budget's CPU time is a benchmark's: BM_Cpu8086Runaway).
struct RunawayCase {
  const char* name;
  u8 choice;
};

void PrintTo(const RunawayCase& c, std::ostream* os) {
  *os << c.name;
}

class Cpu8086Runaway : public testing::TestWithParam<RunawayCase> {};

// Sets up the session by hand in order to choose the instruction budget of a frame. Only result
// and trace are filled in; the lines of the returned run stay empty.
test::HeadlessRun run_runaway(u8 choice, std::uint64_t instructions_per_frame) {
  ShowBuilder b;
  b.font_pixel(0x1000 - 0x77B, 0, choice);  // image offset 1000h
  const ShowFile file = parse_show_file(show_with_program(cpu8086_program("runaway"), b));
  SessionOptions options;
  options.core = make_cpu8086_core;
  options.program_name = "TEST";
  options.instructions_per_frame = instructions_per_frame;
  Session session(file, std::move(options));
  std::ostringstream trace;
  session.set_trace(&trace);
  test::HeadlessRun run;
  run.result = session.run();
  run.trace = trace.str();
  return run;
}

TEST_P(Cpu8086Runaway, StopsInTheFrameWhereItRunsAwayAlike) {
  // The budget is kept small so that the tests are quick. The repeated run shows that the stop
  // does not depend on the host's timing, and the larger budget that the frame of the stop depends
  // on the program alone.
  const auto run = run_runaway(GetParam().choice, 300'000);
  ASSERT_EQ(run.result.end, RunResult::End::kHalted);
  EXPECT_EQ(run.result.halted, "the show's code runs on without waiting for the retrace");
  EXPECT_EQ(run.result.frames, 2u) << "the two frames before it ran away";
  EXPECT_EQ(run_runaway(GetParam().choice, 300'000).trace, run.trace) << "again alike";
  const auto larger = run_runaway(GetParam().choice, 1'000'000);
  EXPECT_EQ(larger.result.halted, run.result.halted);
  EXPECT_EQ(larger.trace, run.trace) << "a larger budget stops it in the same frame";
}

INSTANTIATE_TEST_SUITE_P(Runaways, Cpu8086Runaway,
                         testing::Values(RunawayCase{"JumpToItself", 0},
                                         RunawayCase{"BlockMoves", 1},
                                         RunawayCase{"OwnInterruptHandler", 2},
                                         RunawayCase{"SingleSteps", 3},
                                         RunawayCase{"DosVectorRecursing", 4},
                                         RunawayCase{"RewritesItsNextInstruction", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Code written anew in every frame (200 new blocks a frame) plays to the frame limit, past the
// emulator's reopening, and computes what the native PC computes.
TEST(Cpu8086, CodeRewrittenEveryFramePlaysToTheFrameLimit) {
  constexpr u32 kFrames = 300;  // 60,000 new blocks: the emulator is opened again on the way
  const auto run = run_8086(show_with_program(cpu8086_program("rewritten")), "", kFrames);
  NativeRun native("", kFrames);
  const std::string expected = native.run([](Pc& pc) {
    // Each frame sums n + i for i from 0 to 199, which is 200n + 19900 in 16 bits: 4DBCh for n =
    // 0, then E9FCh for n = 200. As the sum changes with n, stale code from an earlier frame would
    // give a wrong colour. The loop has no exit; the frame limit ends it.
    for (u16 n = 0;; n = static_cast<u16>(n + 200)) {
      u16 sum = 0;
      for (u16 i = 0; i < 200; ++i) sum = static_cast<u16>(sum + n + i);
      pc.out8(0x3C8, 1);
      pc.out8(0x3C9, static_cast<u8>(sum));
      pc.out8(0x3C9, static_cast<u8>(sum >> 8));
      pc.out8(0x3C9, 0);
      pc.wait_vertical_retrace();
    }
  });
  EXPECT_EQ(run.trace, expected) << run.result.halted;
  EXPECT_EQ(run.lines.back(), "stop frames=300");
}

// A divide error in every frame, handled by the program: each error opens the emulator again with
// the machine's state carried over (Cpu8086::reopens()), and the run plays to its frame limit as
// natively.
TEST(Cpu8086, DivideErrorsHandledEveryFramePlayToTheFrameLimit) {
  constexpr u32 kFrames = 40;
  const auto run = run_8086(show_with_program(cpu8086_program("divide")), "", kFrames);
  NativeRun native("", kFrames);
  const std::string expected = native.run([](Pc& pc) {
    // The count goes up by one in every frame and colours register 1, so an error that was lost or
    // handled twice shifts all later frames. At 40 frames it stays within the 6 bits of a DAC
    // value.
    for (u8 count = 1;; ++count) {
      pc.out8(0x3C8, 1);
      for (int c = 0; c < 3; ++c) pc.out8(0x3C9, count);
      pc.wait_vertical_retrace();
    }
  });
  EXPECT_EQ(run.trace, expected) << run.result.halted;
}

// The policy for the instructions an 8086 lacks (cpu8086/instructions.h), a row each: the stops
// name the instruction and its address, as the PC's own stops do.
struct PolicyCase {
  const char* name;
  u8 choice;
  const char* message;  // empty: the program exits with `exit`
  int exit = 0;
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << c.name;
}

class Cpu8086Policy : public testing::TestWithParam<PolicyCase> {};

// Runs one case of the policy program, with its number at image offset 1000h. The low frame limit
// ends a case that neither stops nor exits.
test::HeadlessRun run_policy_case(u8 choice, u32 frames = 20) {
  ShowBuilder b;
  b.font_pixel(0x1000 - 0x77B, 0, choice);  // image offset 1000h
  return run_8086(show_with_program(cpu8086_program("policy"), b), "", frames);
}

// Each case has a slot of 16 bytes, starting at 0100h: case 3 is at 1000:0130. The instruction
// that stops must be the first of its slot, or the address in the message would be a different
// one.
std::string case_address(u8 choice) {
  return "at 1000:" + hex(static_cast<u16>(0x100 + 0x10 * choice), 4);
}

TEST_P(Cpu8086Policy, EachInstructionAn8086LacksHasItsPolicy) {
  const PolicyCase& c = GetParam();
  const auto run = run_policy_case(c.choice);
  if (c.message[0] == '\0') {
    ASSERT_EQ(run.result.end, RunResult::End::kProgramExit) << run.result.halted;
    EXPECT_EQ(run.result.exit_code, c.exit);
    return;
  }
  ASSERT_EQ(run.result.end, RunResult::End::kHalted);
  // The whole text is compared, not just a part, so the table's messages leave out the address.
  // Those that end in a comma do so because the address follows in the same sentence.
  EXPECT_EQ(run.result.halted, c.message + std::string(" ") + case_address(c.choice));
}

// The numbers are the slots in the program and must agree with it. Those left out here, 14 and 17
// to 21, are used by the two tests that follow.
INSTANTIATE_TEST_SUITE_P(
    Policies, Cpu8086Policy,
    testing::Values(
        PolicyCase{"DebugRegisterWrite", 0,
                   "the show's code runs mov to a debug register, which the PC does not provide,"},
        PolicyCase{"DebugRegisterRead", 1,
                   "the show's code runs mov from a debug register, which the PC does not "
                   "provide,"},
        PolicyCase{"ControlRegister", 2,
                   "the show's code runs mov to a control register, which the PC does not "
                   "provide,"},
        PolicyCase{"Lgdt", 3, "the show's code runs lgdt, which the PC does not provide,"},
        PolicyCase{"Lidt", 4, "the show's code runs lidt, which the PC does not provide,"},
        PolicyCase{"Lmsw", 5, "the show's code runs lmsw, which the PC does not provide,"},
        PolicyCase{"Wrmsr", 6, "the show's code runs wrmsr, which the PC does not provide,"},
        PolicyCase{"Rdmsr", 7, "the show's code runs rdmsr, which the PC does not provide,"},
        PolicyCase{"Sysenter", 8, "the show's code runs sysenter, which the PC does not provide,"},
        PolicyCase{"CacheControl", 9,
                   "the show's code runs wbinvd, which the PC does not provide,"},
        PolicyCase{"Rdrand", 10, "the show's code runs rdrand, which the processor does not have,"},
        PolicyCase{"ExplicitInt06", 11, "int 06h is not provided"},
        PolicyCase{"InvalidOpcode", 12,
                   "the show's code runs an instruction the processor does not know"},
        PolicyCase{"DivideErrorWithoutHandler", 13, "int 00h (a divide error) is not provided"},
        PolicyCase{"InterruptNamesTheInt", 15, "int 33h is not provided"},
        PolicyCase{"ComputeAsTheProcessorDoes", 16, "", 0x2A},
        PolicyCase{"DivideHandlerThatReturns", 22, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cpu8086, AJumpIntoVideoMemoryIsSaidInThePcsTerms) {
  // This case has a test of its own because its message names the target of the jump, not the
  // address of the slot that case_address gives.
  const auto run = run_policy_case(14);
  ASSERT_EQ(run.result.end, RunResult::End::kHalted);
  EXPECT_EQ(run.result.halted,
            "the show's code jumps into video memory, where the PC runs no code at A000:0000");
}

// rdtsc, rdtscp, rdpmc and cpuid give the emulated machine's values: the same on every run.
TEST(Cpu8086, HostReadingInstructionsGiveTheEmulatedMachinesValues) {
  // The program leaves EAX, EBX, ECX and EDX at B800:0F00, the last row of the text screen, four
  // bytes each with the low word first. They are read from the session's memory after the run, so
  // the session has to live until then.
  auto registers = [](u8 choice) {
    ShowBuilder b;
    b.font_pixel(0x1000 - 0x77B, 0, choice);
    const ShowFile file = parse_show_file(show_with_program(cpu8086_program("policy"), b));
    SessionOptions options;
    options.core = make_cpu8086_core;
    Session session(file, std::move(options));
    EXPECT_EQ(session.run().end, RunResult::End::kProgramExit);
    std::array<u32, 4> r{};
    for (int i = 0; i < 4; ++i) {
      const Memory& m = session.pc().memory();
      r[i] = m.read16(0xB800, static_cast<u16>(0x0F00 + i * 4)) |
             u32{m.read16(0xB800, static_cast<u16>(0x0F02 + i * 4))} << 16;
    }
    return r;
  };
  const auto at_start = registers(17);
  EXPECT_EQ(at_start[3], 0u);  // EDX
  // The counter advances by about 68,000 in a frame. Read at the start it must lie below that, and
  // after two frames between 136,000 and 203,999.
  EXPECT_LT(at_start[0], 68'000u) << "within frame 0";
  EXPECT_EQ(registers(17), at_start) << "the same on every run";
  const auto two_frames = registers(21);
  EXPECT_GE(two_frames[0], 2u * 68'000);
  EXPECT_LT(two_frames[0], 3u * 68'000);
  const auto cpuid = registers(18);
  EXPECT_EQ(cpuid[0], 1u);
  // cpuid gives the vendor's name in the order EBX, EDX, ECX, which is why words[1] is compared
  // with cpuid[3] and words[2] with cpuid[2]. The copy takes the twelve letters without the
  // closing zero.
  const char* vendor = "Emulated8086";  // EBX, EDX, ECX
  u32 words[3];
  std::memcpy(words, vendor, 12);
  EXPECT_EQ(cpuid[1], words[0]);
  EXPECT_EQ(cpuid[3], words[1]);
  EXPECT_EQ(cpuid[2], words[2]);
  EXPECT_EQ(registers(19)[2], 0u) << "rdtscp: ECX";
  const auto rdpmc = registers(20);
  EXPECT_EQ(rdpmc[0], 0u);
  EXPECT_EQ(rdpmc[3], 0u);
}

TEST(Cpu8086, LoadsAsDosWouldAndKeepsToTheMegabyte) {
  const auto code = cpu8086_program("machine");
  const u8 immediate[] = {0xB8, 0x17, 0x10};
  // Finds the bytes of mov ax, 1017h, with the immediate's low byte first. The word to relocate
  // begins one byte further on, after the opcode B8h.
  const auto at = std::search(code.begin(), code.end(), std::begin(immediate), std::end(immediate));
  ASSERT_NE(at, code.end());
  auto exe = show_with_program(code);
  // One relocation entry, for the immediate of `mov ax, 1017h`.
  const u16 offset = static_cast<u16>(at - code.begin() + 1);
  // The word at header offset 06h counts the relocation entries, and the table starts at 40h with
  // an offset and a segment of two bytes each. The loader adds the image's segment to the word
  // named there, so 1017h becomes 2017h.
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
  // The program writes its findings as consecutive words at B800:0F00; the index here is the order
  // in which it stores them.
  auto word = [&m](int i) { return m.read16(0xB800, static_cast<u16>(0x0F00 + i * 2)); };
  EXPECT_EQ(word(0), Pc::kImageSegment);           // CS
  EXPECT_EQ(word(1), Cpu8086::kPspSegment);        // DS
  EXPECT_EQ(word(2), Cpu8086::kPspSegment);        // ES
  EXPECT_EQ(word(3), Pc::kImageSegment + 0x2E89);  // SS
  EXPECT_EQ(word(4), 0x020E);                      // SP
  EXPECT_EQ(word(5), 0x20CD);                      // int 20h at the PSP's start
  // The bytes CDh 20h read as a word with the low byte first.
  EXPECT_EQ(word(6), 0xFF);                        // an unknown port
  EXPECT_EQ(word(7), 0x5A);                        // FFFF:0020 is 0000:0010
  // FFFF0h + 20h is 100010h, which loses its top bit on a machine with 20 address lines and
  // becomes 00010h.
  EXPECT_EQ(word(8), Pc::kImageSegment + 0x1017);  // relocated
}

TEST(Cpu8086, ARelocationTableOutsideTheHeaderIsRefused) {
  auto exe = ShowBuilder().executable();
  exe[0x06] = 60;  // 60 entries from 40h end at 280, past the 224 bytes of the header
  // Parsing stands outside the expectation because it has to accept this file: refusing the table
  // is the task of check_dos_load alone.
  const ShowFile file = parse_show_file(exe);
  EXPECT_THROW(check_dos_load(file), MalformedShow);
}

}  // namespace
}  // namespace sp
