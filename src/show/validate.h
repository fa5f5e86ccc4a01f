// The limits a show must keep to be played as the DOS program would play it. The DOS program
// checked none of them; the player checks each one when it opens a show and refuses a show that
// breaks one, unless told to play it anyway.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "show/show_image.h"

namespace sp {

struct ShowFile;

// A problem of a show, or something it does that is rarely meant (a warning).
struct Finding {
  enum class Kind { kError, kWarning };
  Kind kind = Kind::kError;
  std::string text;                // "FIELD is VALUE; LIMIT", without the file or the script byte
  std::optional<int> script_byte;  // the byte of the script it is about, if any
  std::string field;               // else the show.toml key it is about, if one ("" none)
};

// A finding in words, as every tool writes it: "script byte N: " before the text of one about a
// script byte; finding_line puts "warning: " before a warning, and the label of the show (its
// file, "standard input", ...) and ": " before that when one is given.
std::string finding_text(const Finding& f);
std::string finding_line(const Finding& f);
std::string finding_line(const std::string& label, const Finding& f);

std::vector<Finding> validate_show(const ShowImage& show);

// Validates the image of a parsed file (loaded into scratch memory).
std::vector<Finding> validate_show_file(const ShowFile& file);

bool has_errors(const std::vector<Finding>& findings);

}  // namespace sp
