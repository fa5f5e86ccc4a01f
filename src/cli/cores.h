// The cores a run may play on, as the command line offers them (`--cpu NAME`, in showplayer and
// in showtool preview): one row each, in the order of --help. A new core is one row here, and a
// folder of its own that implements Core (run/core.h).
#pragma once

#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "run/core.h"
#include "show/show_file.h"

namespace sp {

struct CoreChoice {
  const char* name;  // --cpu NAME
  const char* help;  // what it plays, for --help; "{program}" stands for the program's name
  CoreMaker make;
  // Throws MalformedShow where this core cannot play the file, before anything runs; nullptr
  // where it plays every show that opens.
  void (*check)(const ShowFile& file);
};

// Every core; the first is the default.
std::span<const CoreChoice> cores();

// --cpu NAME, which chooses the core that plays: `core` becomes the row's index in cores().
// `program` names the native player's home in its help ("the player built into showtool").
void add_cpu_option(CLI::App& app, int& core, const std::string& program);

}  // namespace sp
