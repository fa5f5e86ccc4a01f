// Mistakes of authoring that the player plays without complaint but that an author would want
// to hear of: script characters with no glyph cell of their own, effect codes that do nothing,
// and colours that are black where the scroller or a cycle shows them. showtool's check and
// build report them as warnings; the player does not.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "show/show_image.h"

namespace sp::showtool {

struct AuthoringWarning {
  std::optional<std::size_t> script_byte;  // the script byte it is about, if any
  std::string field;                       // else the show.toml name it is about ("" none)
  std::string text;                        // in the names of show.toml and the script language
};

// `at_origin`: byte codes that show.toml lists at [0, 0] on purpose (no warning for them).
std::vector<AuthoringWarning> authoring_warnings(const ShowImage& show,
                                                 const std::set<u8>& at_origin = {});

}  // namespace sp::showtool
