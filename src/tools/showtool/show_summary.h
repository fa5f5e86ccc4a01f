// What `showtool info` says about a show, gathered once into a plain summary; the text and the
// JSON are two renderings of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/warnings.h"
#include "show/show_file.h"
#include "show/validate.h"

namespace sp::showtool {

// The screen area that a set of FrameBuffer offsets covers.
struct ScreenExtent {
  int x_min = 320, x_max = -1, y_min = 1000, y_max = -1;
  void add(int offset);
  bool empty() const { return x_max < 0; }
};

struct ShowSummary {
  std::string path;
  std::size_t file_size = 0;  // the bytes read of the file
  bool file_goes_on = false;  // the file is longer: the rest is not read
  std::size_t image_size = 0;
  std::size_t header_size = 0;
  std::string page_count_note;  // when the page counts disagree with the file; empty otherwise
  u16 relocations = 0;
  // The code region's program: the DOS player (its signature's version, and whether it is this
  // showtool's very code), all zero, or another program.
  enum class Program { kDosPlayer, kZero, kOther } program = Program::kOther;
  std::string dos_player_version;
  bool current_dos_player = false;
  std::string identification;

  u8 lead_in = 0, opening = 0, closing = 0;
  u8 fade_out_steps = 0, fade_in_steps = 0;
  u16 opening_slide_step = 0, closing_slide_step = 0;
  std::string tiles_in, tiles_out;                // "all zero" or "N different tiles of 160"
  std::vector<u8> tile_order_in, tile_order_out;  // the 160 tile bytes of each

  u16 glyph_width = 0, glyph_height = 0, scroller_width = 0, scroll_speed = 0;
  std::uint64_t scroll_buffer_used = 0;
  ScreenExtent path_tops;   // the columns' first pixels
  ScreenExtent path_drawn;  // every pixel the scroller draws on the picture

  std::vector<u8> glyph_codes;     // the codes with a cell of their own
  std::vector<u16> glyph_cell_of;  // each one's cell, as its font sheet offset
  std::size_t glyph_cells = 0;     // different cells among them

  int restart_at = -1;    // byte of the first RESTART, -1 for none
  int script_glyphs = 0;  // glyph codes before it
  int speed_ups = 0, slow_downs = 0;
  std::vector<std::string> palette_codes;  // in order, as commands of the script language
  std::string script_text;                 // the whole script in the script language

  u16 end_screen_length = 0;
  std::string exit_text;
  std::vector<Finding> findings;
  std::vector<Finding> warnings;  // what showtool check warns of beyond them
};

ShowSummary summarise_show(const std::string& path, const ShowFile& file);

void write_info_text(const ShowSummary& summary, std::ostream& out);
void write_info_json(const ShowSummary& summary, std::ostream& out);
// What info --json prints for a file it cannot describe: its name, the exit status and why, so
// that a program reading the JSON has an object either way.
void write_info_json_error(const std::string& file, int status, const std::string& error,
                           std::ostream& out);

}  // namespace sp::showtool
