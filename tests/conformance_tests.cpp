// Runs every conformance case (tests/conformance, a copy of the shared suite) through the
// showplayer binary: the exit status and the trace, compared line by line; a mismatch names the
// first differing frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Areas whose features are not built yet: their cases are reported as skipped.
const std::vector<std::string> kAreasNotBuilt = {};

// Reads in binary mode so that line ends and other bytes arrive unchanged, which the file-for-file
// comparison below depends on. A file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Cuts only the end, leaving leading blanks. Without it, the newline that closes an .args file
// would end the shell command before its --trace option.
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

// Called while googletest registers the cases, so a missing folder has to give an empty list
// instead of the exception directory_iterator would throw. Sorting is needed because the iteration
// order of a folder is unspecified.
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
    // rfind with position 0 can match only at the start, so this is a prefix test on the case
    // name.
    if (name.rfind(area, 0) == 0) GTEST_SKIP() << name << ": area '" << area << "' not built yet";
  }
  const fs::path dir = CONFORMANCE_DIR;
  // The process id keeps test processes that run at the same time from sharing a trace file.
  // Removing a leftover first means that a file found afterwards was written by this run.
  const fs::path out = fs::temp_directory_path() /
                       ("conformance-" + name + "-" + std::to_string(::getpid()) + ".trace");
  fs::remove(out);
  // The case's arguments go in unquoted so that the shell splits them into separate words; the
  // paths stand in single quotes so that blanks in them do no harm.
  const std::string command = std::string("'") + SHOWPLAYER_BINARY + "' --headless " +
                              trim(read_text(dir / (name + ".args"))) + " --trace '" +
                              out.string() + "' '" + (dir / (name + ".exe")).string() +
                              "' >/dev/null 2>&1";
  // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only once
  // WIFEXITED holds, hence the ASSERT before it.
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  const int expected_status = std::stoi(trim(read_text(dir / (name + ".status"))));
  EXPECT_EQ(WEXITSTATUS(raw), expected_status) << command;

  const auto expected = lines_of(read_text(dir / (name + ".trace")));
  const auto actual = fs::exists(out) ? lines_of(read_text(out)) : std::vector<std::string>{};
  // An expected trace without lines marks a show the player refuses. This must be checked before
  // the file is removed below.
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
                           // googletest accepts only letters, digits and underscores in a
                           // parameter name: "a-b" becomes "a_b". Case names must still differ
                           // after this replacement.
                           std::string id = info.param;
                           for (char& c : id) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });
// With no cases the generator is empty, which googletest would report as a failure of its own. The
// next test reports it instead, with a hint on how to configure the folder.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

TEST(ConformanceSuite, IsThere) {
  EXPECT_FALSE(case_names().empty())
      << "no cases in " << CONFORMANCE_DIR
      << "; configure with -DSHOWPLAYER_CONFORMANCE_DIR=... where the cases are";
}

// The files of a folder by name.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_text(entry.path());
  }
  return files;
}

// The project keeps its own copy of the shared suite, so that a plain clone passes its tests;
// where the shared suite is beside the checkout, the copy must be the same, file for file.
TEST(ConformanceSuite, TheProjectsCasesAreTheSharedSuite) {
  const fs::path shared = SHARED_CONFORMANCE_DIR;
  if (!fs::is_directory(shared)) {
    GTEST_SKIP() << "no shared suite at " << shared.string()
                 << " to compare tests/conformance with (a plain clone has none)";
  }
  const auto ours = files_in(PROJECT_CONFORMANCE_DIR);
  const auto theirs = files_in(shared);
  for (const auto& [name, bytes] : theirs) {
    const auto it = ours.find(name);
    if (it == ours.end()) {
      ADD_FAILURE() << name << " of " << shared.string() << " is not in tests/conformance";
    } else if (it->second != bytes) {
      // The four-iterator form stops at the end of the shorter file. If one file is the first 10
      // bytes of the other, the difference is reported from byte 10.
      const auto diff =
          std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end());
      ADD_FAILURE() << "tests/conformance/" << name << " differs from " << (shared / name).string()
                    << " from byte " << (diff.first - bytes.begin());
    }
  }
  // The loop above finds missing and changed files; only this opposite direction finds files that
  // the shared suite does not have.
  for (const auto& [name, bytes] : ours) {
    if (!theirs.contains(name)) {
      ADD_FAILURE() << "tests/conformance/" << name << " is not in " << shared.string();
    }
  }
}

}  // namespace
