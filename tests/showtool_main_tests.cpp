// showtool help: `help COMMAND` describes one command as its --help does (a mistyped command
// is in the command line's own tests).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// The output of showtool with `args`, standard error included, and its exit status.
std::string run_showtool(const std::string& args, int& status) {
  const std::string command = std::string("'") + SHOWTOOL + "' " + args + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

TEST(ShowtoolMain, HelpOfACommandIsItsOwnHelp) {
  for (const char* command : {"build", "new", "extract"}) {
    int status = -1;
    const std::string help = run_showtool(std::string("help ") + command, status);
    EXPECT_EQ(status, 0);
    const std::string own = run_showtool(std::string(command) + " --help", status);
    EXPECT_EQ(help, own) << command;
    EXPECT_NE(help.find(std::string("showtool ") + command + " [OPTIONS]"), std::string::npos)
        << help;
  }
  int status = -1;
  const std::string all = run_showtool("help", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(all, run_showtool("--help", status));
  EXPECT_NE(all.find("new"), std::string::npos);
}

}  // namespace
