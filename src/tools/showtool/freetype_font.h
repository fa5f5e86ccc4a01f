// The authoring library's fonts through FreeType: a TrueType or OpenType font file in memory.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "authoring/font_sheet.h"
#include "pc/types.h"

namespace sp::showtool {

class FreeTypeFont final : public authoring::FontRasterizer {
 public:
  // The font in `bytes` (which must outlive it), named `name` in messages. It is opened when it
  // is first used, and a file that is no scalable font is refused then (FontError).
  FreeTypeFont(std::span<const u8> bytes, std::string name);
  ~FreeTypeFont() override;

  bool set_pixel_size(int width, int height) override;
  authoring::RenderedGlyph render(char32_t c) override;

 private:
  struct Open;
  Open& open();

  std::span<const u8> bytes_;
  std::string name_;
  std::unique_ptr<Open> open_;
};

}  // namespace sp::showtool
