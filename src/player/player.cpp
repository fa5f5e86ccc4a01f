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

void Player::break_limit(const char* code, u16 script_byte, const std::string& what) {
  leave_fast_paths();
  if (!broken_limit.empty()) return;
  broken_limit = std::string(code) + " at script byte " + with_commas(script_byte) + ", on pass " +
                 with_commas(script_passes + 1) + " of the script at frame " +
                 with_commas(pc.frames_presented()) + ", " + what;
}

void halt(const Player& p, const std::string& what) {
  if (p.broken_limit.empty()) throw ShowHalted(what);
  throw ShowHalted(what + "; it began when " + p.broken_limit);
}

void stop_frame_work(const Player& p, std::uint64_t bytes, const std::string& what) {
  halt(p, what + " asks for " + with_commas(bytes) + " byte stores, past " +
              with_commas(kMaxFrameWork) +
              " in one frame; the DOS program would take seconds for every frame");
}

}  // namespace sp
