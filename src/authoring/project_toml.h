// Reading show.toml: a text that TOML cannot read, or that nests deeper than any show.toml
// does, is a ProjectError at its line and column in an author's words, not the parser's.
#pragma once

#include <toml++/toml.h>
#include <string_view>

namespace sp::authoring {

// The most parts a dotted key or table header may have: show.toml's keys have two
// ("scroller.path"); the parser recurses once a part and would run out of stack long before
// a 64 KiB line's worth.
inline constexpr int kMaxKeyParts = 64;

// show.toml's text parsed; throws ProjectError "show.toml:LINE:COLUMN: what is wrong".
toml::table parse_project_toml(std::string_view text);

}  // namespace sp::authoring
