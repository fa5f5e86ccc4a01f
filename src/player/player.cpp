#include "player/player.h"

#include "keyboard/key_filter.h"
#include "scroller/draw_plan.h"
#include "util/text.h"

namespace sp {

Player::Player(Pc& machine) : pc(machine), show(machine.memory()) {
  // The program's code is in memory once DOS has loaded it: the filter's entry can be reached.
  pc.install_routine(kKeyFilterEntry, [this] { key_filter_handler(*this); });
}

Player::~Player() {
  pc.install_routine(kKeyFilterEntry, {});
}

void stop_frame_work(std::uint64_t bytes, const std::string& what) {
  throw ShowHalted(what + " asks for " + with_commas(bytes) + " byte stores, past " +
                   with_commas(kMaxFrameWork) +
                   " in one frame; the DOS program would take seconds for every frame");
}

}  // namespace sp
