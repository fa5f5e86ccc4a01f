// Runs every case of the shared conformance suite through the showplayer binary: the exit
// status and the trace, compared line by line; a mismatch names the first differing frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Areas whose features are not built yet: their cases are reported as skipped.
const std::vector<std::string> kAreasNotBuilt = {};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (!fs::exists(CONFORMANCE_DIR)) return names;
  for (const auto& entry : fs::directory_iterator(CONFORMANCE_DIR)) {
    if (entry.path().extension() == ".exe") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Conformance : public testing::TestWithParam<std::string> {};

TEST_P(Conformance, StatusAndTraceMatch) {
  const std::string name = GetParam();
  for (const auto& area : kAreasNotBuilt) {
    if (name.rfind(area, 0) == 0) GTEST_SKIP() << name << ": area '" << area << "' not built yet";
  }
  const fs::path dir = CONFORMANCE_DIR;
  const fs::path out = fs::temp_directory_path() /
                       ("conformance-" + name + "-" + std::to_string(::getpid()) + ".trace");
  fs::remove(out);
  const std::string command = std::string("'") + SHOWPLAYER_BINARY + "' --headless " +
                              trim(read_text(dir / (name + ".args"))) + " --trace '" +
                              out.string() + "' '" + (dir / (name + ".exe")).string() +
                              "' >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  const int expected_status = std::stoi(trim(read_text(dir / (name + ".status"))));
  EXPECT_EQ(WEXITSTATUS(raw), expected_status) << command;

  const auto expected = lines_of(read_text(dir / (name + ".trace")));
  const auto actual = fs::exists(out) ? lines_of(read_text(out)) : std::vector<std::string>{};
  if (expected.empty()) {
    EXPECT_FALSE(fs::exists(out)) << "a refused show must leave no trace file";
  }
  fs::remove(out);
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(no line)";
    const std::string got = i < actual.size() ? actual[i] : "(no line)";
    if (want != got) {
      ADD_FAILURE() << name << ": first difference at trace line " << i + 1
                    << (i > 0 ? " (frame " + std::to_string(i - 1) + ")" : "")
                    << "\n  expected: " << want << "\n  actual:   " << got;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Conformance, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

TEST(ConformanceSuite, IsThere) {
  EXPECT_FALSE(case_names().empty())
      << "no cases in " << CONFORMANCE_DIR
      << "; configure with -DSHOWPLAYER_CONFORMANCE_DIR=... where the shared cases are";
}

}  // namespace
