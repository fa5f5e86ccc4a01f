// showtool picture: a picture of any colours made a project's picture, with a palette made from
// it around the colours that the show's cycles, copies, gradients and glyphs use (see
// authoring/project_picture.h).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace sp::showtool {

// Makes `image_path` (a 320 × 200 PNG) the picture of the project in `dir`: writes the picture
// file that its show.toml names (picture.png if none, then named in [files]) and, where show.toml
// names one, its palette file, all or none. Without `force` it refuses a project that has a
// picture file already. Returns the exit status; messages go to `err`.
int picture_command(const std::string& image_path, const std::filesystem::path& dir, bool force,
                    std::ostream& out, std::ostream& err);

}  // namespace sp::showtool
