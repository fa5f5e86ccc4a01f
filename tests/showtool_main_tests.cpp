// showtool help: `help COMMAND` describes one command as its --help does (a mistyped command
// is in the command line's own tests).
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace {

using sp::test::run_command;

// showtool with `args`.
sp::test::CommandRun showtool(const std::string& args) {
  return run_command(std::string("'") + SHOWTOOL + "' " + args);
}

TEST(ShowtoolMain, HelpOfACommandIsItsOwnHelp) {
  for (const char* command : {"build", "new", "extract"}) {
    const auto help = showtool(std::string("help ") + command);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, showtool(std::string(command) + " --help").out) << command;
    EXPECT_NE(help.out.find(std::string("showtool ") + command + " [OPTIONS]"), std::string::npos)
        << help.out;
  }
  const auto all = showtool("help");
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, showtool("--help").out);
  EXPECT_NE(all.out.find("new"), std::string::npos);
}

}  // namespace
