// The cores a run may play on, as the command line offers them (`--cpu NAME`, in showplayer and
// in showtool preview): one row each, in the order of --help. A new core is one row here, and a
// folder of its own that implements Core (run/core.h).
#pragma once

#include <map>
#include <span>
#include <string>

#include "run/core.h"
#include "show/show_file.h"

namespace sp {

struct CoreChoice {
  const char* name;  // --cpu NAME
  const char* help;  // what it plays, for --help
  CoreMaker make;
  // Throws MalformedShow where this core cannot play the file, before anything runs; nullptr
  // where it plays every show that opens.
  void (*check)(const ShowFile& file);
};

// Every core; the first is the default.
std::span<const CoreChoice> cores();

// --cpu's names, each with its row's index in cores() (the option's value).
std::map<std::string, int> core_names();

// The help of --cpu: each name with what it plays.
std::string cores_help();

}  // namespace sp
