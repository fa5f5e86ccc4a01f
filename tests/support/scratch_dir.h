// Files for tests: a folder of the test's own, removed with all it holds when the test is done,
// and whole-file reads.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "pc/types.h"

namespace sp::test {

inline std::vector<u8> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const std::filesystem::path& path, std::span<const u8> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The names of a folder's entries, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// TMPDIR/showplayer-WHAT-PID-N, empty at the start.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& what = "test") {
    static int counter = 0;
    path_ =
        std::filesystem::temp_directory_path() /
        ("showplayer-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> names() const { return names_in(path_); }
  // Writes a file into the folder; returns its path.
  std::filesystem::path write(const std::string& name, std::span<const u8> bytes) const {
    write_bytes(path_ / name, bytes);
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace sp::test

namespace sp::test {

struct CommandRun {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;
  std::string err;
};

// Runs `command` through the shell with its standard output and standard error captured.
inline CommandRun run_command(const std::string& command) {
  ScratchDir scratch("command");
  const std::string redirected =
      command + " >'" + (scratch / "out").string() + "' 2>'" + (scratch / "err").string() + "'";
  CommandRun run;
  const int raw = std::system(redirected.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_text(scratch / "out");
  run.err = read_text(scratch / "err");
  return run;
}

}  // namespace sp::test
