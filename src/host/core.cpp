/*
 * Wraps a Player built on the caller's Pc as a Core, whose play() runs the show. The ShowFile is
 * left unnamed because the native core makes no use of it.
 */
#include "host/core.h"

#include "player/run_show.h"

namespace sp {
namespace {

class NativeCore : public Core {
 public:
  NativeCore(Pc& pc, const CoreOptions& options) : player_(pc) {
    player_.fast_paths = options.fast_paths;
  }
  void play() override { run_show(player_); }

 private:
  Player player_;
};

}  // namespace

std::unique_ptr<Core> make_core(CoreKind kind, Pc& pc, const ShowFile&,
                                const CoreOptions& options) {
  switch (kind) {
    case CoreKind::kNative:
      break;
  }
  return std::make_unique<NativeCore>(pc, options);
}

}  // namespace sp
