/*
 * Ties the player's state to the emulated PC: building a Player registers the key filter's handler
 * at its entry address, and destroying it takes the handler out again. The free functions turn
 * picture, keyboard and DOS requests into calls on the Pc or its memory. break_limit and halt work
 * as a pair through broken_limit, so a later stop can also name the first limit broken.
 */
#include "player/player.h"

#include <cstring>

#include "display/vga.h"
#include "keyboard/key_filter.h"
#include "scroller/draw_plan.h"
#include "util/text.h"

namespace sp {

Player::Player(Pc& machine) : pc(machine), show(machine.memory()) {
  // The program's code is in memory once DOS has loaded it: the filter's entry can be reached.
  pc.install_routine(kKeyFilterEntry, [this] { key_filter_handler(*this); });
}

Player::~Player() {
  // The installed routine holds this player's address, and the Pc, held by reference, can outlive
  // the player.
  pc.install_routine(kKeyFilterEntry, {});
}

void set_picture_palette(Player& p) {
  write_dac_block(p.pc, 0, 256, p.show.picture_palette_address());
}

void copy_picture(Player& p) {
  // One block move of 64,000 bytes; the picture and the FrameBuffer share their layout.
  std::memcpy(p.pc.memory().writable(Pc::kVgaSegment, 0, kPictureSize),
              p.pc.memory().at(ShowImage::kPictureSegment, image::kPictureOffset), kPictureSize);
}

void copy_picture_after_retrace(Player& p) {
  wait_retrace_start(p.pc);
  copy_picture(p);
}

bool key_available(Player& p) {
  return p.pc.bios_key_available();
}
u16 read_key(Player& p) {
  return p.pc.bios_read_key();
}

void print_dollar_text(Player& p, u16 data_offset) {
  p.pc.dos_print_dollar_text(p.show.data_address(data_offset));
}

void exit_program(Player& p, u8 code) {
  p.pc.dos_exit(code);
}

void Player::break_limit(const char* code, u16 script_byte, const std::string& what) {
  // Comes before the early return, so each broken limit turns the fast paths off although only the
  // first is described.
  leave_fast_paths();
  if (!broken_limit.empty()) return;
  // script_passes counts the RESTARTs already read, so 0 of them means pass 1.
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
