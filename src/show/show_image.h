// The show image: the player's load image in emulated memory, with every field of its data area
// by name at its place.
//
// The DOS program reaches the image through three segments, and so does this view: the font
// segment (the font sheet starts at its offset 000Bh), the data segment (64 KiB from image offset
// 10170h) and the picture segment (palette at offset 6, picture at 306h). Offsets are 16 bits and
// wrap inside their segment, so the sheet's last 11 bytes are the data area's first 11, and a
// malformed show can make the player read or write only inside the memory the program owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/types.h"

namespace sp {

// Geometry of the image and of its regions (image offsets).
namespace image {
inline constexpr std::size_t kSize = 0x2EA9E;
inline constexpr std::size_t kCodeSize = 0x777;
inline constexpr std::size_t kPreviousKeyHandler = 0x00003;
inline constexpr std::size_t kFontSheet = 0x0077B;
inline constexpr std::size_t kDataArea = 0x10170;
inline constexpr std::size_t kDataAreaSize = 0xEA20;
inline constexpr std::size_t kPictureSegmentHeader = 0x1EB90;
inline constexpr std::size_t kPicturePalette = 0x1EB96;
inline constexpr std::size_t kPicture = 0x1EE96;
inline constexpr std::size_t kStack = 0x2E896;

// The three paragraph numbers that the program's code uses, relative to its load segment.
inline constexpr u16 kCodeParagraph = 0x0000;
inline constexpr u16 kFontParagraph = 0x0077;
inline constexpr u16 kDataParagraph = 0x1017;
inline constexpr u16 kPictureParagraph = 0x1EB9;
inline constexpr u16 kFontSheetOffset = 0x000B;       // in the font segment
inline constexpr u16 kPicturePaletteOffset = 0x0006;  // in the picture segment
inline constexpr u16 kPictureOffset = 0x0306;         // in the picture segment
}  // namespace image

// Data offsets (from the data area's start) of every field.
namespace field {
inline constexpr u16 kFontSheetTail = 0x0000;       // 11 bytes: the font sheet's last 11 pixels
inline constexpr u16 kUnread000B = 0x000B;          // 4 bytes
inline constexpr u16 kIdentificationText = 0x000F;  // 32 bytes
inline constexpr u16 kScriptPos = 0x002F;
inline constexpr u16 kUnread0031 = 0x0031;  // u16
inline constexpr u16 kGlyphProgress = 0x0033;
inline constexpr u16 kWorkPalette = 0x0034;
inline constexpr u16 kTargetPalette = 0x0334;
inline constexpr u16 kFadeOutSteps = 0x0634;
inline constexpr u16 kFadeInSteps = 0x0635;
inline constexpr u16 kUnread0636 = 0x0636;  // 1 byte
inline constexpr u16 kCyclePalette = 0x0637;
inline constexpr u16 kTileCounter = 0x0937;
inline constexpr u16 kTileMode = 0x0939;
inline constexpr u16 kScrollBuffer = 0x093A;
inline constexpr u16 kUnread863A = 0x863A;  // u16
inline constexpr u16 kCountdown = 0x863C;
inline constexpr u16 kCopySourceStart = 0x8664;  // PALETTE_COPY working words
inline constexpr u16 kCopySourceEnd = 0x8666;
inline constexpr u16 kCopyDestStart = 0x8668;
inline constexpr u16 kCopyByteCount = 0x866A;
inline constexpr u16 kCopyDestColour = 0x866C;
inline constexpr u16 kSplitLine = 0x866E;
inline constexpr u16 kUnread8670 = 0x8670;  // 312 bytes
inline constexpr u16 kUnread87A8 = 0x87A8;  // 3 bytes
inline constexpr u16 kExitText = 0x87AB;
inline constexpr u16 kTileOrderIn = 0x87DD;
inline constexpr u16 kTileOrderOut = 0x887D;
inline constexpr u16 kLeadInEffect = 0x891D;
inline constexpr u16 kOpeningEffect = 0x891E;
inline constexpr u16 kClosingEffect = 0x891F;
inline constexpr u16 kOpeningSlideStep = 0x8920;
inline constexpr u16 kClosingSlideStep = 0x8922;
inline constexpr u16 kLastCycle = 0x8924;
inline constexpr u16 kFirstColour = 0x8926;
inline constexpr u16 kStartOffset = 0x894E;
inline constexpr u16 kEndOffset = 0x8976;
inline constexpr u16 kByteLength = 0x899E;
inline constexpr u16 kDelay = 0x89C6;
inline constexpr u16 kGlyphHeight = 0x89EE;
inline constexpr u16 kGlyphWidth = 0x89F0;
inline constexpr u16 kGlyphOffsets = 0x89F2;
inline constexpr u16 kUnread8BF2 = 0x8BF2;  // u16
inline constexpr u16 kScrollSpeed = 0x8BF4;
inline constexpr u16 kScript = 0x8BF6;
inline constexpr u16 kEndScreenLength = 0x9B96;
inline constexpr u16 kEndScreen = 0x9B98;
inline constexpr u16 kRowSteps = 0xAB38;
inline constexpr u16 kScrollerWidth = 0xAB9C;
inline constexpr u16 kColumnOffsets = 0xAB9E;
}  // namespace field

// Sizes of the fields that are tables or texts.
inline constexpr int kPaletteSize = 768;
inline constexpr int kIdentificationTextSize = 32;
inline constexpr int kScrollBufferSize = 32000;
inline constexpr int kMaxCycles = 20;
inline constexpr int kExitTextSize = 50;
inline constexpr int kTileOrderSize = 160;
inline constexpr int kScriptSize = 4000;
inline constexpr int kEndScreenSize = 4000;
inline constexpr int kMaxGlyphRows = 50;
inline constexpr int kMaxScrollerWidth = 8001;
inline constexpr int kFontSheetSize = 64000;
inline constexpr int kPictureSize = 64000;

class ShowImage {
 public:
  static constexpr u16 kCodeSegment = Pc::kImageSegment + image::kCodeParagraph;
  static constexpr u16 kFontSegment = Pc::kImageSegment + image::kFontParagraph;
  static constexpr u16 kDataSegment = Pc::kImageSegment + image::kDataParagraph;
  static constexpr u16 kPictureSegment = Pc::kImageSegment + image::kPictureParagraph;

  explicit ShowImage(Memory& memory) : memory_(&memory) {}

  Memory& memory() const { return *memory_; }

  // --- raw access by segment
  u8 data8(u16 offset) const { return memory_->read8(kDataSegment, offset); }
  u16 data16(u16 offset) const { return memory_->read16(kDataSegment, offset); }
  void set_data8(u16 offset, u8 v) { memory_->write8(kDataSegment, offset, v); }
  void set_data16(u16 offset, u16 v) { memory_->write16(kDataSegment, offset, v); }
  u8 font_sheet(u16 sheet_offset) const {
    return memory_->read8(kFontSegment, u16(image::kFontSheetOffset + sheet_offset));
  }
  u8 picture_palette(u16 offset) const {
    return memory_->read8(kPictureSegment, u16(image::kPicturePaletteOffset + offset));
  }
  FarPtr data_address(u16 offset) const { return {kDataSegment, offset}; }
  FarPtr picture_palette_address() const { return {kPictureSegment, image::kPicturePaletteOffset}; }

  // --- settings and working storage, by name
  u16 script_pos() const { return data16(field::kScriptPos); }
  void set_script_pos(u16 v) { set_data16(field::kScriptPos, v); }
  u8 glyph_progress() const { return data8(field::kGlyphProgress); }
  void set_glyph_progress(u8 v) { set_data8(field::kGlyphProgress, v); }
  u8 fade_out_steps() const { return data8(field::kFadeOutSteps); }
  void set_fade_out_steps(u8 v) { set_data8(field::kFadeOutSteps, v); }
  u8 fade_in_steps() const { return data8(field::kFadeInSteps); }
  void set_fade_in_steps(u8 v) { set_data8(field::kFadeInSteps, v); }
  u16 tile_counter() const { return data16(field::kTileCounter); }
  void set_tile_counter(u16 v) { set_data16(field::kTileCounter, v); }
  u8 tile_mode() const { return data8(field::kTileMode); }
  void set_tile_mode(u8 v) { set_data8(field::kTileMode, v); }
  u16 split_line() const { return data16(field::kSplitLine); }
  void set_split_line(u16 v) { set_data16(field::kSplitLine, v); }
  u8 tile_order_in(int i) const { return data8(u16(field::kTileOrderIn + i)); }
  u8 tile_order_out(int i) const { return data8(u16(field::kTileOrderOut + i)); }
  u8 lead_in_effect() const { return data8(field::kLeadInEffect); }
  u8 opening_effect() const { return data8(field::kOpeningEffect); }
  u8 closing_effect() const { return data8(field::kClosingEffect); }
  u16 opening_slide_step() const { return data16(field::kOpeningSlideStep); }
  u16 closing_slide_step() const { return data16(field::kClosingSlideStep); }
  s16 last_cycle() const { return static_cast<s16>(data16(field::kLastCycle)); }
  void set_last_cycle(s16 v) { set_data16(field::kLastCycle, static_cast<u16>(v)); }
  u16 glyph_height() const { return data16(field::kGlyphHeight); }
  u16 glyph_width() const { return data16(field::kGlyphWidth); }
  u16 glyph_offset(u8 code) const { return data16(u16(field::kGlyphOffsets + code * 2)); }
  u16 scroll_speed() const { return data16(field::kScrollSpeed); }
  void set_scroll_speed(u16 v) { set_data16(field::kScrollSpeed, v); }
  u8 script(u16 pos) const { return data8(u16(field::kScript + pos)); }
  u16 end_screen_length() const { return data16(field::kEndScreenLength); }
  u16 row_step(int r) const { return data16(u16(field::kRowSteps + r * 2)); }
  u16 scroller_width() const { return data16(field::kScrollerWidth); }
  u16 column_offset(int c) const { return data16(u16(field::kColumnOffsets + c * 2)); }

  // The cycle table: six parallel arrays of 20 words, indexed by cycle.
  u16 cycle_word(u16 array, int i) const { return data16(u16(array + i * 2)); }
  void set_cycle_word(u16 array, int i, u16 v) { set_data16(u16(array + i * 2), v); }

 private:
  Memory* memory_;
};

// The scroll buffer's shape from the show's geometry: glyph_height rows of row_length bytes, the
// scroller_width visible columns and then the glyph_width staging columns of the glyph coming in.
struct ScrollGeometry {
  u16 glyph_height = 0;
  u16 glyph_width = 0;
  u16 scroller_width = 0;
  u16 row_length = 0;  // scroller_width + glyph_width, in 16 bits as the DOS program adds them
  u16 used_size = 0;   // row_length × glyph_height, in 16 bits: the bytes the block move takes
  // The true sizes, before any 16-bit cut: at most 32,000 used bytes in a valid show.
  u32 true_row_length = 0;
  std::uint64_t true_used_size = 0;
  bool wraps() const { return true_used_size != used_size; }
};

inline ScrollGeometry scroll_geometry(const ShowImage& show) {
  ScrollGeometry g;
  g.glyph_height = show.glyph_height();
  g.glyph_width = show.glyph_width();
  g.scroller_width = show.scroller_width();
  g.true_row_length = u32{g.scroller_width} + g.glyph_width;
  g.true_used_size = std::uint64_t{g.true_row_length} * g.glyph_height;
  g.row_length = static_cast<u16>(g.true_row_length);
  g.used_size = static_cast<u16>(u32{g.row_length} * g.glyph_height);
  return g;
}

}  // namespace sp
