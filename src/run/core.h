// The core: what plays the show on the emulated PC, chosen apart from the host that shows it.
// Every run has one, made by a CoreMaker: the native core (make_native_core below, the default)
// is the player (src/player), the DOS program's routines written in C++; the 8086 core
// (cpu8086/cpu8086_core.h) runs the show file's own program code on an emulated 8086. The
// command line offers them by name from its table of cores (cli/cores.cpp). Another core is a
// folder of its own with a class that implements Core and a maker of this shape, and one row in
// that table.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/pc.h"
#include "show/show_file.h"

namespace sp {

class Core {
 public:
  virtual ~Core() = default;
  // Plays the show that DOS loaded into the PC, from its entry to its end. Returns only by an
  // exception: ProgramExit from the DOS exit, ShowHalted where the DOS program would hang on a
  // show played anyway, or whatever the PC's retrace listener throws (the frame limit, a host).
  virtual void play() = 0;
};

struct CoreOptions {
  // The show passed validation, so the core may take its fast paths (straight memory moves,
  // precomputed offsets) where they give the same bytes as the exact ones.
  bool fast_paths = true;
  // The 8086 core: instructions the program may run between two frames before it is stopped; 0
  // for the core's own limit (Cpu8086::kInstructionsPerFrame).
  std::uint64_t instructions_per_frame = 0;
};

// Makes a core for the show that `file` holds, on a PC where DOS has booted. The core loads the
// show into `pc` as it plays it, once: the native core copies the image, the 8086 core loads the
// program as DOS does, its relocations applied.
using CoreMaker = std::unique_ptr<Core> (*)(Pc& pc, const ShowFile& file,
                                            const CoreOptions& options);

// The player's routines, run natively against the emulated PC.
std::unique_ptr<Core> make_native_core(Pc& pc, const ShowFile& file, const CoreOptions& options);

}  // namespace sp
