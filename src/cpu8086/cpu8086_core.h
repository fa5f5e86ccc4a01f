// The 8086 core as a core of a run (run/core.h): the show file's own program code on the
// emulated 8086, loaded as DOS loads it.
#pragma once

#include <memory>

#include "run/core.h"

namespace sp {

// Loads the file into `pc` as DOS would (Cpu8086) and plays it from its entry. Throws
// MalformedShow when DOS could not load it (check_dos_load).
std::unique_ptr<Core> make_cpu8086_core(Pc& pc, const ShowFile& file, const CoreOptions& options);

}  // namespace sp
