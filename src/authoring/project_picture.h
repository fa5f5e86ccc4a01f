// A picture of any colours made a project's picture: a palette of at most 256 colours made from
// it around the entries that the show uses for something else, and each pixel's index, written
// as the project's indexed picture PNG and its palette.gpl. `showtool picture` and the studio
// both make it here, so that the project builds the same wherever it was made.
//
// The entries kept as they are: each cycle's range and each copy's source and destination in
// the script's first pass (up to its first {restart}), the ranges of [palette] gradients, the
// colours of the glyph cells that the script shows, and colour 0 (the scroller shows it where no
// glyph has arrived). No pixel takes an entry that changes as the show plays (a cycle's range, a
// copy's destination): the picture's colours do not animate unless the author puts them there.
// Pixels may take the other kept entries where their colour is nearest.
#pragma once

#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "authoring/quantise.h"
#include "authoring/show_project.h"
#include "show/show_file.h"

namespace sp::authoring {

// The entries of a built show's palette that the picture must leave as they are, and why.
struct PaletteUse {
  KeptEntries entries;
  std::vector<std::string> reasons;  // "80 to 111: a {cycle} of the script", one a use
};

// What `show` (a build of the project) uses of its palette besides the picture; `gradients`
// are the entries that show.toml's [palette] gradients set.
PaletteUse palette_use(const ShowFile& show, const std::bitset<256>& gradients);

struct ProjectPicture {
  ProjectFiles files;   // the picture PNG, palette.gpl where show.toml names one, show.toml
                        // where it named no picture
  std::string summary;  // what was made, for the author
  QuantisedPicture colours;
};

// The project that `read` gives with `picture` (320 × 200, of any colours; `source` names it)
// as its picture. Throws ProjectError (or TextError) for a project that cannot be built or a
// picture that cannot be made its picture; a message about a file of the project has `folder`
// before its name ("mine/"; "" for none), one about the picture names `source`.
ProjectPicture make_project_picture(const ProjectReader& read, const PngCodec& png,
                                    const PngPicture& picture, const std::string& source,
                                    const std::string& folder);

}  // namespace sp::authoring
