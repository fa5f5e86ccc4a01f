// The show's palette as a file of its own, palette.gpl (a GIMP palette: GIMP, Aseprite, Krita
// and others read and write it), and the pictures mapped onto it by colour.
//
// The file holds the 256 entries in index order as 8-bit colours; each entry's name carries the
// exact VGA values ("7: vga 12 40 63"), which may be above 63. The builder takes the named
// values while the colour is still the one they show, and the nearest VGA value of a colour
// that an editor changed.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/png_codec.h"
#include "pc/types.h"

namespace sp::authoring {

inline constexpr const char* kPaletteFile = "palette.gpl";

// The palette bytes of the image (768: red, green, blue of each entry) as palette.gpl.
std::string write_gpl(std::span<const u8> values, const std::string& title);

// Reads palette.gpl back to its palette bytes (red, green, blue of each entry): 256 entries, or
// fewer for the first ones; throws TextError naming `file` and the line.
std::vector<u8> read_gpl(std::string_view text, const std::string& file);

// Colour indices of a picture by colour: each pixel takes the palette index of its colour (as
// the VGA shows it: 6 bits a channel). Where the palette holds that colour at several indices,
// a pixel keeps its own PNG index if the palette has the colour there, else takes the lowest
// with a warning. A colour not in the palette is refused (ProjectError, with how many pixels
// have it and where the first is), or with `nearest` takes the nearest palette colour with a
// warning. `warnings` receives texts without the file name.
std::vector<u8> map_to_palette(const PngPicture& picture, std::span<const u8> palette, bool nearest,
                               const std::string& name, std::vector<std::string>& warnings);

}  // namespace sp::authoring
