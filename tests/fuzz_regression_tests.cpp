// Every input that made a fuzz target crash, hang or crawl, played again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/cpu8086_fuzz_input.h"
#include "fuzz/player_fuzz_input.h"
#include "fuzz/showtool_fuzz_input.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// Plays each file of the target's folder in turn; an exception fails the test, but the loop goes
// on to the next input.
void replay(const std::string& target, void (*play)(const uint8_t*, size_t)) {
  const fs::path dir = fs::path(TEST_DATA_DIR) / "fuzz" / target;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Names the input in any failure reported while it plays.
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_NO_THROW(play(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ++count;
  }
  // An empty folder would otherwise pass without playing anything; a missing one makes
  // directory_iterator throw, which also fails the test.
  EXPECT_GT(count, 0) << "no inputs in " << dir;
}

TEST(FuzzRegressions, PlayerInputsRunClean) {
  replay("player", play_fuzz_input);
}
TEST(FuzzRegressions, Cpu8086InputsRunClean) {
  replay("cpu8086", play_cpu8086_fuzz_input);
}
TEST(FuzzRegressions, ShowtoolInputsRunClean) {
  replay("showtool", read_showtool_fuzz_input);
}

}  // namespace
}  // namespace sp
