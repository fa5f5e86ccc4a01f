// A showplayer run as its command line asks for it: main.cpp reads the options into it, and the
// rows of the table of hosts (cli/hosts.h) take what each host needs from it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/record_options.h"
#include "host/window/window_options.h"
#include "pc/machine.h"

namespace sp {

struct PlayOptions {
  std::string show_path;
  std::map<std::string, bool> hosts;  // each host's option (--headless, --terminal): given
  u32 frames = machine::kDefaultFrameLimit;
  std::vector<std::string> keys;  // each --keys given, in order
  std::string trace_path;
  bool force = false;
  int core = 0;  // --cpu: the row of cores()
  RecordOptions record;
  WindowOptions window;
  std::string name;             // --name: what DOS calls the program
  bool exit_text_utf8 = false;  // --exit-text utf8
};

}  // namespace sp
