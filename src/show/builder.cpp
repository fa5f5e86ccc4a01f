/*
 * Builds a show inside a Memory laid out as the loaded program, not in a file buffer. The
 * constructor copies in the DOS player's code and calls the public setters to make a small
 * complete show; later calls overwrite single fields, through ShowImage or through a raw pointer
 * from at(). image_bytes() then cuts out the load image, and executable() puts the standard header
 * before it. The setters return the builder, so calls can be chained.
 */
#include "show/builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dos/dos_player.h"

namespace sp {
namespace {

// Callers run this before they touch the image, so a refused input leaves the field as it was. The
// limit counts elements, not bytes: for a path or for row steps, an entry is one 16-bit word.
template <typename T>
void require_size(std::span<const T> span, std::size_t at_most, const char* what) {
  if (span.size() > at_most) {
    throw std::invalid_argument(std::string(what) + ": " + std::to_string(span.size()) +
                                " entries; at most " + std::to_string(at_most));
  }
}

}  // namespace

std::vector<u8> ShowBuilder::standard_header() {
  const auto header = dos_player::header();
  return {header.begin(), header.end()};
}

std::vector<u8> ShowBuilder::standard_code() {
  const auto code = dos_player::code();
  return {code.begin(), code.end()};
}

// image_ is a view of memory_, so memory_ has to be declared, and thus constructed, first.
ShowBuilder::ShowBuilder() : image_(memory_) {
  const auto code = dos_player::code();
  std::memcpy(at(0), code.data(), code.size());

  // Working storage and unread fields as the usual image holds them.
  image_.set_data16(field::kScriptPos, 0xFFFF);
  image_.set_data16(field::kUnread0031, 0xFFFF);
  image_.set_data8(field::kFadeOutSteps, 64);
  image_.set_data8(field::kFadeInSteps, 64);
  image_.set_data8(field::kUnread0636, 3);
  image_.set_data16(field::kUnread863A, 0xFFFE);
  std::memset(memory_.writable(ShowImage::kDataSegment, field::kUnread8670, 312), 0x0C, 312);
  image_.set_data16(field::kSplitLine, 400);
  image_.set_last_cycle(-1);
  image_.set_data16(field::kEndScreenLength, 4000);
  identification_text("showplayer show");

  std::string exit;
  // 23 pairs make 46 bytes. exit_text() fills the rest of its 50 bytes with "$", which ends a
  // string for the DOS print call.
  for (int i = 0; i < 23; ++i) exit += "\n\r";
  exit_text(exit);
  effects(1, 1, 1);
  slide_steps(1, 1);

  // A small scroller: 8 × 8 glyphs along 8 columns at the top left, speed 2, one glyph repeating.
  glyph_size(8, 8);
  scroll_speed(2);
  // An empty list gives the default steps, 0 for the first row and 320 for the others. With
  // columns 0 to 7 below, pixel (row, column) lands at 320 × row + column.
  row_steps({});
  std::vector<u16> columns(8);
  for (u16 c = 0; c < 8; ++c) columns[c] = c;
  path(columns);
  // "A" is 41h, below the 4Fh limit and so a glyph code; E7h is RESTART, which makes the script
  // repeat.
  script(std::string_view("A\xE7"));
}

// Takes an offset from the start of the load image, so a data field needs image::kDataArea added.
// Nothing checks the range: callers must test their sizes first.
u8* ShowBuilder::at(std::size_t image_offset) {
  return memory_.all().data() + FarPtr{Pc::kImageSegment, 0}.linear() + image_offset;
}

ShowBuilder& ShowBuilder::effects(u8 lead_in, u8 opening, u8 closing) {
  image_.set_data8(field::kLeadInEffect, lead_in);
  image_.set_data8(field::kOpeningEffect, opening);
  image_.set_data8(field::kClosingEffect, closing);
  return *this;
}

ShowBuilder& ShowBuilder::slide_steps(u16 opening, u16 closing) {
  image_.set_data16(field::kOpeningSlideStep, opening);
  image_.set_data16(field::kClosingSlideStep, closing);
  return *this;
}

ShowBuilder& ShowBuilder::fade_steps(u8 fade_out, u8 fade_in) {
  image_.set_fade_out_steps(fade_out);
  image_.set_fade_in_steps(fade_in);
  return *this;
}

ShowBuilder& ShowBuilder::glyph_size(u16 width, u16 height) {
  image_.set_data16(field::kGlyphWidth, width);
  image_.set_data16(field::kGlyphHeight, height);
  return *this;
}

ShowBuilder& ShowBuilder::glyph_offset(u8 code, u16 sheet_offset) {
  // The table holds one 16-bit word for each code: code 65 is stored 130 bytes into it.
  image_.set_data16(static_cast<u16>(field::kGlyphOffsets + code * 2), sheet_offset);
  return *this;
}

ShowBuilder& ShowBuilder::scroll_speed(u16 speed) {
  image_.set_scroll_speed(speed);
  return *this;
}

// The whole field is cleared before the copy, so a shorter script leaves nothing of a longer one
// behind it.
ShowBuilder& ShowBuilder::script(std::span<const u8> bytes) {
  require_size(bytes, kScriptSize, "script");
  u8* s = at(image::kDataArea + field::kScript);
  std::memset(s, 0, kScriptSize);
  std::copy(bytes.begin(), bytes.end(), s);
  return *this;
}

ShowBuilder& ShowBuilder::script(std::string_view text) {
  return script(std::span(reinterpret_cast<const u8*>(text.data()), text.size()));
}

// `length` is stored as given and is independent of the number of cells passed.
ShowBuilder& ShowBuilder::end_screen(std::span<const u8> cells, u16 length) {
  require_size(cells, kEndScreenSize, "end_screen");
  u8* s = at(image::kDataArea + field::kEndScreen);
  std::memset(s, 0, kEndScreenSize);
  std::copy(cells.begin(), cells.end(), s);
  image_.set_data16(field::kEndScreenLength, length);
  return *this;
}

ShowBuilder& ShowBuilder::exit_text(std::string_view text) {
  require_size(std::span(text.data(), text.size()), kExitTextSize, "exit_text");
  u8* s = at(image::kDataArea + field::kExitText);
  // The padding doubles as the end mark, so a text of the full size has no "$" of its own within
  // the field.
  std::memset(s, '$', kExitTextSize);
  std::copy(text.begin(), text.end(), s);
  return *this;
}

ShowBuilder& ShowBuilder::tile_order_in(std::span<const u8> tiles) {
  require_size(tiles, kTileOrderSize, "tile_order_in");
  u8* s = at(image::kDataArea + field::kTileOrderIn);
  std::memset(s, 0, kTileOrderSize);
  std::copy(tiles.begin(), tiles.end(), s);
  return *this;
}

ShowBuilder& ShowBuilder::tile_order_out(std::span<const u8> tiles) {
  require_size(tiles, kTileOrderSize, "tile_order_out");
  u8* s = at(image::kDataArea + field::kTileOrderOut);
  std::memset(s, 0, kTileOrderSize);
  std::copy(tiles.begin(), tiles.end(), s);
  return *this;
}

// Steps are relative to the row above, not positions. The list {100} puts row 0 at 100, row 1 at
// 420 and row 2 at 740, since rows without a step move down one screen line of 320 bytes.
ShowBuilder& ShowBuilder::row_steps(std::span<const u16> steps) {
  require_size(steps, kMaxGlyphRows, "row_steps");
  for (int r = 0; r < kMaxGlyphRows; ++r) {
    const u16 step = r < static_cast<int>(steps.size()) ? steps[r] : (r == 0 ? 0 : 320);
    image_.set_data16(static_cast<u16>(field::kRowSteps + r * 2), step);
  }
  return *this;
}

// Clears the data area from the column offsets to its end, not just the old path. Values set there
// with data8() or data16() are lost, so such calls must come after this one.
ShowBuilder& ShowBuilder::path(std::span<const u16> column_offsets) {
  require_size(column_offsets, kMaxScrollerWidth, "column_offsets");
  // Everything after the path to the data area's end is zero.
  std::memset(at(image::kDataArea + field::kColumnOffsets), 0,
              image::kDataAreaSize - field::kColumnOffsets);
  image_.set_data16(field::kScrollerWidth, static_cast<u16>(column_offsets.size()));
  for (std::size_t c = 0; c < column_offsets.size(); ++c) {
    image_.set_data16(static_cast<u16>(field::kColumnOffsets + c * 2), column_offsets[c]);
  }
  return *this;
}

// Unlike the script and text setters this one doesn't clear first: a shorter sheet replaces only
// the leading bytes. picture() and picture_palette() work the same way.
ShowBuilder& ShowBuilder::font_sheet(std::span<const u8> pixels) {
  require_size(pixels, kFontSheetSize, "font sheet");
  std::copy(pixels.begin(), pixels.end(), at(image::kFontSheet));
  return *this;
}

// Pixel (5, 2) is byte 2 × 320 + 5 = 645 of the sheet. The coordinates aren't checked, so the
// caller must keep them inside it.
ShowBuilder& ShowBuilder::font_pixel(int x, int y, u8 colour) {
  *at(image::kFontSheet + static_cast<std::size_t>(y) * 320 + x) = colour;
  return *this;
}

ShowBuilder& ShowBuilder::picture(std::span<const u8> pixels) {
  require_size(pixels, kPictureSize, "picture");
  std::copy(pixels.begin(), pixels.end(), at(image::kPicture));
  return *this;
}

ShowBuilder& ShowBuilder::picture_palette(std::span<const u8> palette) {
  require_size(palette, kPaletteSize, "picture palette");
  std::copy(palette.begin(), palette.end(), at(image::kPicturePalette));
  return *this;
}

ShowBuilder& ShowBuilder::identification_text(std::string_view text) {
  require_size(std::span(text.data(), text.size()), kIdentificationTextSize, "identification text");
  u8* s = at(image::kDataArea + field::kIdentificationText);
  std::memset(s, ' ', kIdentificationTextSize);
  std::copy(text.begin(), text.end(), s);
  return *this;
}

// The offset is relative to the data segment, as the field constants are, and not to the image as
// in at().
ShowBuilder& ShowBuilder::data8(u16 offset, u8 value) {
  image_.set_data8(offset, value);
  return *this;
}

ShowBuilder& ShowBuilder::data16(u16 offset, u16 value) {
  image_.set_data16(offset, value);
  return *this;
}

ShowBuilder& ShowBuilder::cycle_entry(int index, CycleFields fields) {
  image_.set_cycle_word(field::kFirstColour, index, fields.first_colour);
  image_.set_cycle_word(field::kStartOffset, index, fields.start_offset);
  image_.set_cycle_word(field::kEndOffset, index, fields.end_offset);
  image_.set_cycle_word(field::kByteLength, index, fields.byte_length);
  return *this;
}

// Returns a copy of fixed size, so later setter calls don't change bytes already handed out.
std::vector<u8> ShowBuilder::image_bytes() const {
  const u8* start = memory_.at(Pc::kImageSegment, 0);
  return {start, start + image::kSize};
}

// The header needs no adjusting to the fields, because the image has the same size whatever they
// hold.
std::vector<u8> ShowBuilder::executable() const {
  std::vector<u8> bytes = standard_header();
  const auto image = image_bytes();
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

}  // namespace sp
