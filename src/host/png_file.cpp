/*
 * Encodes a composed screen before opening the output, so a failed encoding creates no temporary
 * file; the target is replaced on commit.
 */
#include "host/png_file.h"

#include "host/output_file.h"
#include "host/png_image.h"

namespace sp {

void write_png(const std::filesystem::path& path, const ComposedScreen& screen) {
  const auto bytes = encode_png({screen.width, screen.height}, screen.pixels);
  OutputFile out(path);
  out.stream().write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
  out.commit();
}

}  // namespace sp
