// The limits a show must keep to be played as the DOS program would play it. The DOS program
// checked none of them; the player checks each one when it opens a show and refuses a show that
// breaks one, unless told to play it anyway.
//
// A finding is data: the field it is about, its value, the limit, the script byte; and the same
// in the names of a project's show.toml and script language, so that showtool build says it at
// the line an author mends. finding_text is the one place that puts them into words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "show/show_image.h"

namespace sp {

struct ShowFile;

// A finding in words: "FIELD is VALUE; LIMIT" (": LIMIT" where the limit says what the value
// does), or, where `sentence` is set, that sentence (the field, value and limit are then data
// beside it, as far as the finding has them).
struct FindingWords {
  std::string field;
  std::string value;
  std::string limit;
  char separator = ';';
  std::string sentence;
  std::string text() const;
};

struct Finding {
  enum class Kind { kError, kWarning };
  Kind kind = Kind::kError;
  FindingWords words;              // in the show's names, as check and the player say it
  std::optional<int> script_byte;  // the byte of the script it is about, if any
  // In a project's names, for showtool build: the show.toml key it is about ("" none; a key of a
  // list entry is "section.key[i]", of a glyph cell "glyphs.0xNN"), whether it is said at its
  // script byte (or at another one), its words there (where they differ from the show's), and
  // its kind there.
  std::string key;
  bool at_script_byte = true;
  std::optional<int>
      project_script_byte;  // said at this script byte though the show's words name none
  std::optional<FindingWords> project_words;
  std::optional<Kind> project_kind;

  std::string text() const { return words.text(); }
};

std::vector<Finding> validate_show(const ShowImage& show);

// Validates the image of a parsed file (loaded into scratch memory).
std::vector<Finding> validate_show_file(const ShowFile& file);

bool has_errors(const std::vector<Finding>& findings);

// A finding in words, as every tool writes it: "script byte N: " before the text of one about a
// script byte; finding_line puts "warning: " before a warning, and the label of the show (its
// file, "standard input", ...) and ": " before that when one is given.
std::string finding_text(const Finding& f);
std::string finding_line(const Finding& f);
std::string finding_line(const std::string& label, const Finding& f);

// "[x, y]" of a FrameBuffer or font sheet offset, as show.toml writes a place.
std::string xy_text(u16 offset);

}  // namespace sp
