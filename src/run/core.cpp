#include "run/core.h"

#include "player/run_show.h"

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

}  // namespace

std::unique_ptr<Core> make_native_core(Pc& pc, const ShowFile& file, const CoreOptions& options) {
  return std::make_unique<NativeCore>(pc, file, options);
}

}  // namespace sp
