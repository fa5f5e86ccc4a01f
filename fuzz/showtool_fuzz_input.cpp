// One fuzz input for showtool's readers: the first byte chooses the script language, an indexed
// PNG, or show.toml (with the other files of a valid project). Each reader must either accept
// the input or throw its own error type, never crash; a script it accepts must round-trip.
#include "fuzz/showtool_fuzz_input.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/script_text.h"
#include "authoring/show_project.h"
#include "show/builder.h"
#include "show/show_file.h"
#include "tools/showtool/png_io.h"

namespace sp {
namespace {

using namespace showtool;
using namespace authoring;

const ProjectFiles& base_project() {
  static const ProjectFiles files =
      extract_project(parse_show_file(ShowBuilder().executable()), libpng_codec());
  return files;
}

void fuzz_script(std::string_view text, u16 speed) {
  CompiledScript compiled;
  try {
    compiled = compile_script(text, "script.txt", speed);
  } catch (const TextError&) {
    return;
  }
  const std::string again = decompile_script(compiled.bytes, speed);
  const CompiledScript round = compile_script(again, "script.txt", speed);
  // Decompiling leaves out trailing zero bytes; everything before them comes back.
  std::size_t end = compiled.bytes.size();
  while (end > 0 && compiled.bytes[end - 1] == 0) --end;
  if (round.bytes.size() < end ||
      !std::equal(compiled.bytes.begin(), compiled.bytes.begin() + static_cast<long>(end),
                  round.bytes.begin())) {
    std::abort();  // the script language lost bytes
  }
}

void fuzz_project_file(std::string_view toml) {
  const ProjectReader read = [&](const std::string& name, std::size_t,
                                 const char*) -> std::vector<u8> {
    if (name == kProjectFile) return {toml.begin(), toml.end()};
    if (const auto* file = base_project().find(name)) return *file;
    throw ProjectError(name + ": no such file");
  };
  try {
    build_project(read, libpng_codec(), nullptr);
  } catch (const ProjectError&) {
  } catch (const TextError&) {
  } catch (const PngError&) {
  }
}

}  // namespace

void read_showtool_fuzz_input(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      fuzz_script(rest, static_cast<u16>(data[0] / 3 % 4));
      break;
    case 1:
      try {
        read_indexed_png({data + 1, size - 1}, "fuzz.png");
      } catch (const PngError&) {
      }
      break;
    default:
      fuzz_project_file(rest);
      break;
  }
}

}  // namespace sp
