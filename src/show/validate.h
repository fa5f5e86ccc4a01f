// The limits a show must keep to be played as the DOS program would play it. The DOS program
// checked none of them; the player checks each one when it opens a show and refuses a show that
// breaks one, unless told to play it anyway.
#pragma once

#include <string>
#include <vector>

#include "show/show_image.h"

namespace sp {

struct ShowFile;

struct Finding {
  enum class Kind { kError, kWarning };
  Kind kind = Kind::kError;
  std::string text;  // "FIELD is VALUE; LIMIT", without the file name
};

std::vector<Finding> validate_show(const ShowImage& show);

// Validates the image of a parsed file (loaded into scratch memory).
std::vector<Finding> validate_show_file(const ShowFile& file);

bool has_errors(const std::vector<Finding>& findings);

}  // namespace sp
