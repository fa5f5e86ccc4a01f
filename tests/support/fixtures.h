// Shared helpers for the tests: running a show headless in-process and reading its trace.
#pragma once

#include <string>
#include <vector>

#include "run/session.h"
#include "show/builder.h"

namespace sp::test {

struct HeadlessRun {
  RunResult result;
  std::string trace;
  std::vector<std::string> lines;  // the trace, line by line
  std::vector<u8> standard_output;
  std::vector<u8> text_screen;  // after the run
};

// Plays the executable as `showplayer --headless --frames N --keys KEYS` would.
HeadlessRun run_headless(const std::vector<u8>& executable, const std::string& keys = "",
                         u32 frames = 42000, const std::string& name = "TEST",
                         CoreMaker core = make_native_core);

// The `frame` lines only.
std::vector<std::string> frame_lines(const HeadlessRun& run);

// The value of `key=` in a trace line ("" if absent).
std::string field_of(const std::string& line, const std::string& key);

// One of the 8086 core's test programs (tests/cpu8086/NAME.asm, assembled at build time).
std::vector<u8> cpu8086_program(const std::string& name);

// The builder's show with `code` in its code region and no relocations: a flat program for the
// 8086 core rather than the DOS player.
std::vector<u8> show_with_program(const std::vector<u8>& code, const ShowBuilder& builder = {});

}  // namespace sp::test
