// Mistakes of authoring that the player plays without complaint but that an author would want
// to hear of: script characters with no glyph cell of their own, effect codes that do nothing,
// and colours that are black where the scroller or a cycle shows them. showtool's check and
// build report them as warnings; the player does not.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "show/show_image.h"
#include "show/validate.h"

namespace sp::authoring {

// Warnings (findings of kind kWarning) in the names of show.toml and the script language, each
// with the script byte or the show.toml key it is about. `at_origin`: byte codes that show.toml
// lists at [0, 0] on purpose (no warning for them).
std::vector<Finding> authoring_warnings(const ShowImage& show, const std::set<u8>& at_origin = {});

}  // namespace sp::authoring
