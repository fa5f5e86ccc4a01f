#include "run/core.h"

#include <stdexcept>

#include "player/run_show.h"
// The browser build has no 8086 core: unicorn does not build there.
#ifndef SHOWPLAYER_NO_CPU8086
#include "cpu8086/cpu8086.h"
#endif

namespace sp {
namespace {

// The player's routines over the show's image as DOS loaded it.
class NativeCore : public Core {
 public:
  NativeCore(Pc& pc, const ShowFile& file, const CoreOptions& options) : player_(loaded(pc, file)) {
    player_.fast_paths = options.fast_paths;
  }
  void play() override { run_show(player_); }

 private:
  // The player reaches its key filter's entry in the program's code, so the image comes first.
  static Pc& loaded(Pc& pc, const ShowFile& file) {
    load_show(pc, file);
    return pc;
  }
  Player player_;
};

#ifndef SHOWPLAYER_NO_CPU8086
class Cpu8086Core : public Core {
 public:
  Cpu8086Core(Pc& pc, const ShowFile& file, const CoreOptions& options)
      : cpu_(pc, file,
             options.instructions_per_frame != 0 ? options.instructions_per_frame
                                                 : Cpu8086::kInstructionsPerFrame) {}
  void play() override { cpu_.run(); }

 private:
  Cpu8086 cpu_;
};
#endif

}  // namespace

std::unique_ptr<Core> make_core(CoreKind kind, Pc& pc, const ShowFile& file,
                                const CoreOptions& options) {
  switch (kind) {
    case CoreKind::kNative:
      break;
    case CoreKind::k8086:
#ifndef SHOWPLAYER_NO_CPU8086
      return std::make_unique<Cpu8086Core>(pc, file, options);
#else
      throw std::invalid_argument("this build has no 8086 core");
#endif
  }
  return std::make_unique<NativeCore>(pc, file, options);
}

}  // namespace sp
