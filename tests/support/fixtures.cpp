/*
 * Plays a show inside the test process and hands back what it left behind: the result, the trace
 * (whole and split into lines), the output bytes and the text screen. The other functions feed
 * that run with program bytes or pick frames and fields out of its trace.
 */
#include "support/fixtures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "show/validate.h"

namespace sp::test {

HeadlessRun run_headless(const std::vector<u8>& executable, const std::string& keys, u32 frames,
                         const std::string& name, CoreMaker core) {
  const ShowFile file = parse_show_file(executable);
  SessionOptions options;
  options.frame_limit = frames;
  options.keys = parse_key_list(keys);
  options.program_name = name;
  options.core = core;
  // The fast paths are on only for a show that validates without errors.
  options.fast_paths = !has_errors(validate_show_file(file));
  Session session(file, std::move(options));
  std::ostringstream trace;
  session.set_trace(&trace);
  HeadlessRun run;
  run.result = session.run();
  run.trace = trace.str();
  std::istringstream lines(run.trace);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  run.standard_output = run.result.standard_output.bytes();
  // Copied into the result, since the session ends with this function.
  const auto text = session.pc().text_screen();
  run.text_screen.assign(text.begin(), text.end());
  return run;
}

std::vector<std::string> frame_lines(const HeadlessRun& run) {
  std::vector<std::string> frames;
  for (const auto& line : run.lines) {
    if (line.rfind("frame ", 0) == 0) frames.push_back(line);
  }
  return frames;
}

std::string field_of(const std::string& line, const std::string& key) {
  // The leading space keeps `text=` from matching inside `context=`; a key at the very start of
  // the line is therefore not found.
  const std::string needle = " " + key + "=";
  const auto at = line.find(needle);
  if (at == std::string::npos) return "";
  const auto start = at + needle.size();
  // For the last field find gives npos, and substr then stops at the line's end.
  return line.substr(start, line.find(' ', start) - start);
}

std::vector<u8> cpu8086_program(const std::string& name) {
  const auto path = std::filesystem::path(CPU8086_PROGRAMS_DIR) / (name + ".bin");
  std::ifstream in(path, std::ios::binary);
  // A missing file fails the test but does not stop it; the result is then empty.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<u8> show_with_program(const std::vector<u8>& code, const ShowBuilder& builder) {
  auto exe = builder.executable();
  exe[6] = exe[7] = 0;  // no relocations: the program is flat code, not the DOS player
  // The code replaces the first bytes after the header and must fit in the rest.
  const auto image = static_cast<std::ptrdiff_t>(ShowBuilder::standard_header().size());
  std::copy(code.begin(), code.end(), exe.begin() + image);
  return exe;
}

}  // namespace sp::test
