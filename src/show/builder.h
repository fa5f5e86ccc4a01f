// Writes complete show executables field by field: for the tests, the sample show and the
// authoring tools. A new builder holds a small valid show; each setter changes one field.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/memory.h"
#include "show/show_image.h"

namespace sp {

class ShowBuilder {
 public:
  ShowBuilder();
  // A moved builder's image view must follow the memory it moved into.
  ShowBuilder(ShowBuilder&& other) noexcept : memory_(std::move(other.memory_)), image_(memory_) {}
  ShowBuilder& operator=(ShowBuilder&& other) noexcept {
    memory_ = std::move(other.memory_);
    image_ = ShowImage(memory_);
    return *this;
  }

  // Direct access for fields without a setter of their own.
  const ShowImage& image() const { return image_; }

  ShowBuilder& effects(u8 lead_in, u8 opening, u8 closing);
  ShowBuilder& slide_steps(u16 opening, u16 closing);
  ShowBuilder& fade_steps(u8 fade_out, u8 fade_in);
  ShowBuilder& glyph_size(u16 width, u16 height);
  ShowBuilder& glyph_offset(u8 code, u16 sheet_offset);
  ShowBuilder& scroll_speed(u16 speed);
  ShowBuilder& script(std::span<const u8> bytes);  // the rest of the 4,000 bytes become 0
  ShowBuilder& script(std::string_view text);
  ShowBuilder& end_screen(std::span<const u8> cells, u16 length);
  ShowBuilder& exit_text(std::string_view text);  // up to 50 bytes; the rest become "$"
  ShowBuilder& tile_order_in(std::span<const u8> tiles);
  ShowBuilder& tile_order_out(std::span<const u8> tiles);
  ShowBuilder& row_steps(std::span<const u16> steps);      // the rest become 320
  ShowBuilder& path(std::span<const u16> column_offsets);  // also sets scroller_width
  ShowBuilder& font_sheet(std::span<const u8> pixels);     // 64,000 bytes
  ShowBuilder& font_pixel(int x, int y, u8 colour);
  ShowBuilder& picture(std::span<const u8> pixels);           // 64,000 bytes
  ShowBuilder& picture_palette(std::span<const u8> palette);  // 768 bytes
  ShowBuilder& identification_text(std::string_view text);    // padded with spaces to 32
  ShowBuilder& data8(u16 offset, u8 value);
  ShowBuilder& data16(u16 offset, u16 value);
  // The stored fields of one cycle-table entry (last_cycle is set apart).
  struct CycleFields {
    u16 first_colour, start_offset, end_offset, byte_length;
  };
  ShowBuilder& cycle_entry(int index, CycleFields fields);

  std::vector<u8> image_bytes() const;
  std::vector<u8> executable() const;

  // The header and the code region that the builder writes: the DOS player's (dos/dos_player.h),
  // so that a built show runs under DOS.
  static std::vector<u8> standard_header();
  static std::vector<u8> standard_code();

 private:
  u8* at(std::size_t image_offset);

  Memory memory_;
  ShowImage image_;
};

}  // namespace sp
