// The example projects that `showtool new` starts from: the folders that the build makes from
// examples/NAME (the picture, the rendered font sheet, the script, the end screen and the
// show.toml that names them), compiled in as bytes.
#pragma once

#include <span>

#include "pc/types.h"

namespace sp {

struct ExampleFile {
  const char* name;  // in the project's folder
  std::span<const u8> bytes;
};

struct ExampleProject {
  const char* name;  // of its folder in examples/
  std::span<const ExampleFile> files;
};

// Every example project, in the order of the build's list of examples; none in the showtool
// that the build makes the examples with.
std::span<const ExampleProject> example_projects();

}  // namespace sp
