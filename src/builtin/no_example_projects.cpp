// The example projects of the showtool that the build makes the examples with: none, since
// they are what it makes.
#include "builtin/example_projects.h"

namespace sp {

std::span<const ExampleProject> example_projects() {
  return {};
}

}  // namespace sp
