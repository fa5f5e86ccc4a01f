/*
 * Encodes a composed screen in memory first, so a failed encoding touches no file.
 */
#include "files/png_file.h"

#include "files/output_file.h"
#include "files/png_image.h"

namespace sp {

void write_png(const std::filesystem::path& path, const ComposedScreen& screen) {
  write_file(path, encode_png({screen.width, screen.height}, screen.pixels));
}

}  // namespace sp
