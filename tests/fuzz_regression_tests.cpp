// Every input that made a fuzz target crash, hang or crawl, played again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/player_fuzz_input.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, PlayerInputsRunClean) {
  const fs::path dir = fs::path(TEST_DATA_DIR) / "fuzz" / "player";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_NO_THROW(play_fuzz_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ++count;
  }
  EXPECT_GT(count, 0) << "no inputs in " << dir;
}

}  // namespace
}  // namespace sp
