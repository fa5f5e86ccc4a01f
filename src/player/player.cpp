#include "player/player.h"

#include "keyboard/key_filter.h"
#include "scroller/draw_plan.h"

namespace sp {

Player::Player(Pc& machine) : pc(machine), show(machine.memory()) {
  // The program's code is in memory once DOS has loaded it: the filter's entry can be reached.
  pc.install_routine(kKeyFilterEntry, [this] { key_filter_handler(*this); });
}

Player::~Player() {
  pc.install_routine(kKeyFilterEntry, {});
}

}  // namespace sp
