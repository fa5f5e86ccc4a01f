/*
 * Adapts the 8086 processor to the common core interface, so that a run can own and play it like
 * another core.
 */
#include "cpu8086/cpu8086_core.h"

#include "cpu8086/cpu8086.h"

namespace sp {
namespace {

class Cpu8086Core : public Core {
 public:
  // A budget of 0 in the options selects the default, 40,000,000 units per frame.
  Cpu8086Core(Pc& pc, const ShowFile& file, const CoreOptions& options)
      : cpu_(pc, file,
             options.instructions_per_frame != 0 ? options.instructions_per_frame
                                                 : Cpu8086::kInstructionsPerFrame) {}
  void play() override { cpu_.run(); }

 private:
  Cpu8086 cpu_;
};

}  // namespace

std::unique_ptr<Core> make_cpu8086_core(Pc& pc, const ShowFile& file, const CoreOptions& options) {
  return std::make_unique<Cpu8086Core>(pc, file, options);
}

}  // namespace sp
