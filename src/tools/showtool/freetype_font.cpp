/*
 * Wraps a FreeType face over font bytes that the caller keeps. The library and the face are opened
 * by the first call that needs them and reused after that, so a bad file throws from whichever of
 * set_pixel_size and render comes first. Rendering uses the size last set on the face, so the size
 * has to be set before it.
 */
#include "tools/showtool/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "screen/cp437_font.h"

namespace sp::showtool {
namespace {

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

std::string character(char32_t c) {
  std::string ch;
  append_utf8(ch, c);
  return ch;
}

}  // namespace

// The face, and the library it was opened by (closed after it).
struct FreeTypeFont::Open {
  // Members are destroyed in reverse order, so the face goes first. FT_Done_FreeType also frees
  // the faces still open in its library, and closing one after that would free it twice.
  std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library;
  std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter> face;
};

FreeTypeFont::FreeTypeFont(std::span<const u8> bytes, std::string name)
    : bytes_(bytes), name_(std::move(name)) {}

// Defined here, where Open is a complete type, as its unique_ptr needs for deletion.
FreeTypeFont::~FreeTypeFont() = default;

FreeTypeFont::Open& FreeTypeFont::open() {
  if (open_) return *open_;
  // Built aside and moved into `open_` only when everything has succeeded; a throw on the way
  // frees what was opened and leaves `open_` empty.
  auto font = std::make_unique<Open>();
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw authoring::FontError("FreeType cannot start");
  font->library.reset(lib);
  FT_Face face = nullptr;
  // FreeType reads from these bytes for as long as the face is open and makes no copy.
  if (FT_New_Memory_Face(lib, bytes_.data(), FT_Long(bytes_.size()), 0, &face) != 0) {
    throw authoring::FontError(name_ + ": not a font FreeType can read");
  }
  font->face.reset(face);
  if (!FT_IS_SCALABLE(face)) {
    throw authoring::FontError(name_ + ": not a scalable (TrueType or OpenType) font");
  }
  open_ = std::move(font);
  return *open_;
}

bool FreeTypeFont::set_pixel_size(int width, int height) {
  return FT_Set_Pixel_Sizes(open().face.get(), FT_UInt(width), FT_UInt(height)) == 0;
}

authoring::RenderedGlyph FreeTypeFont::render(char32_t c) {
  const FT_Face face = open().face.get();
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
  // Index 0 is FreeType's answer for a character the font lacks; only a space may go on with it.
  if (index == 0 && c != U' ') {
    throw authoring::FontError(name_ + ": has no glyph for '" + character(c) + "'");
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
    throw authoring::FontError(name_ + ": cannot render '" + character(c) + "'");
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  authoring::RenderedGlyph r;
  r.width = int(bm.width);
  r.rows = int(bm.rows);
  r.left = slot->bitmap_left;
  r.top = slot->bitmap_top;
  // The advance is in 64ths of a pixel: 640 becomes 10.
  r.advance = int(slot->advance.x >> 6);
  r.coverage.resize(std::size_t(r.width) * std::size_t(r.rows));
  for (int y = 0; y < r.rows; ++y) {
    for (int x = 0; x < r.width; ++x) {
      // `pitch` is the distance between rows in bytes and may exceed the width, while `coverage`
      // is packed without gaps.
      r.coverage[std::size_t(y * r.width + x)] = bm.buffer[y * bm.pitch + x];
    }
  }
  return r;
}

}  // namespace sp::showtool
