// The settings of show.toml that call a generator instead of listing the bytes:
//
//   [scroller]
//   path = { shape = "wave", y = 150, amplitude = 8, wavelength = 160 }  # phase, left, right
//   path = { shape = "circle", centre = [160, 100], radius = 60 }        # start, columns
//   path = { shape = "line", from = [0, 150], to = [319, 150] }
//   path = { shape = "drawn", file = "path.png" }
//   [effects]
//   tile_order_in = "spiral"                          # rows, columns, spiral, diagonal
//   tile_order_out = { order = "random", seed = 7 }
//   [palette]
//   gradients = [{ first = 80, last = 95, from = "#000040", to = "#80C0FF" }]
//
// Each reads its settings, names a mistake at its place in show.toml, and gives the bytes.
#pragma once

#include <toml++/toml.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/generators.h"
#include "authoring/png_codec.h"
#include "authoring/show_project.h"
#include "pc/types.h"

namespace sp::authoring {

// The path that a table of scroller.path asks for, its picture (shape "drawn") read through
// `read` and `png`; `file_read` gets that picture's name. Throws ProjectError.
std::vector<PathPoint> path_setting(const toml::table& spec, int glyph_height,
                                    const ProjectReader& read, const PngCodec& png,
                                    std::string& file_read);

// A tile order given by name ("spiral") or as { order = "random", seed = N }; nothing for a
// string that is no order's name (it names a file of the order's bytes). Throws ProjectError.
std::optional<std::vector<u8>> tile_order_setting(const toml::node& setting,
                                                  const std::string& what);

// Writes the gradients of the [palette] table over the 768 palette values. Throws ProjectError.
void apply_palette_settings(const toml::table& palette, std::span<u8> palette_values);

// The keys of the [palette] table.
inline constexpr const char* kPaletteSettings[] = {"gradients"};

}  // namespace sp::authoring
