// A show project: the folder that `showtool extract` writes and `showtool build` reads.
// show.toml holds every setting and every other field of the image; the picture, the font
// sheet, the script and the end screen are files of their own, and any byte that no setting
// holds (another program's code and header, bytes beyond the image) goes to a side file, so that
// extract and build give back the same executable byte for byte.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "authoring/script_text.h"
#include "pc/types.h"
#include "show/show_file.h"

namespace sp::authoring {

inline constexpr const char* kProjectFile = "show.toml";

// Files of a project by name (relative to its folder), in the order they are written.
struct ProjectFiles {
  std::vector<std::pair<std::string, std::vector<u8>>> files;
  const std::vector<u8>* find(const std::string& name) const;
};

// Everything that makes the show, as project files; the PNGs written through `png`.
ProjectFiles extract_project(const ShowFile& show, const PngCodec& png);

// A project that cannot be built: what() is "FILE[:LINE:COLUMN]: what is wrong".
class ProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a ProjectReader throws for a file that cannot be read at all (as against one that is
// wrong): what() is "FILE: cannot read: why".
class ProjectFileUnreadable : public ProjectError {
 public:
  using ProjectError::ProjectError;
};

// The most showtool reads of each kind of input; no real input comes near (a project's files
// are a few kilobytes, its PNGs well under 100 KB). A larger file is refused after reading one
// byte more than its cap, so a stream that never ends (/dev/zero) is refused too.
inline constexpr std::size_t kMaxTextFileSize = std::size_t{1} << 20;    // show.toml, a script
inline constexpr std::size_t kMaxPngFileSize = std::size_t{16} << 20;    // a 320 × 200 PNG
inline constexpr std::size_t kMaxBinaryFileSize = std::size_t{2} << 20;  // end screen, code, ...
inline constexpr std::size_t kMaxFontFileSize = std::size_t{64} << 20;   // a font to render

// Reads one file of the project by name, at most `cap` bytes of it (`kind` names what the cap
// is for); throws ProjectError if it cannot.
using ProjectReader =
    std::function<std::vector<u8>(const std::string& name, std::size_t cap, const char* kind)>;

// Something the build took on a rule that may not be what the author meant; the show is built.
struct ProjectWarning {
  std::string file;              // as show.toml names it
  std::optional<SourcePos> pos;  // the place in a text file, if any
  std::string text;
};

struct BuildOptions {
  bool nearest = false;  // a picture colour not in the palette takes the nearest one
};

struct BuiltShow {
  std::vector<u8> executable;
  std::vector<ProjectWarning> warnings;
  std::string script_file;          // as show.toml names it, for messages
  CompiledScript script;            // where each script byte came from
  std::vector<std::string> inputs;  // the files read, show.toml first
  // Where show.toml sets each value it sets: "section.key", "section.key[i]" for an entry of
  // a list, "glyphs.0xNN" for a glyph cell, "files.KEY" for a file.
  std::map<std::string, SourcePos> places;
};

// Builds the executable from show.toml and the files it names, its PNGs read through `png`. With
// a template, the header (everything before the image) and the program code come from it.
// Throws ProjectError, or TextError for a mistake in a text.
BuiltShow build_project(const ProjectReader& read, const PngCodec& png,
                        const ShowFile* template_show, const BuildOptions& options = {});

// The DOS player's header, with page counts for an image of `image_size` bytes.
std::vector<u8> standard_header_for(std::size_t image_size);
// The code region of a show that showtool made: the DOS player, zeros after it.
std::vector<u8> standard_code();

// A 6-bit DAC value on a modern screen and back (exact for 0..63).
u8 dac_to_png(u8 value);
u8 png_to_dac(u8 value);

}  // namespace sp::authoring
