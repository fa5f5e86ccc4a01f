// A project built in memory, with everything the build has to say at the place it is about: the
// builder's own warnings, the player's validation and the author's warnings, each as a line that
// names the file, line and column of show.toml or of the script where it can. The files come
// from a ProjectReader, so a project may live in a folder or in memory alike.
#pragma once

#include <string>
#include <vector>

#include "authoring/png_codec.h"
#include "authoring/show_project.h"
#include "pc/types.h"
#include "show/show_file.h"

namespace sp::authoring {

struct ProjectBuild {
  struct Message {
    bool error = false;  // else a warning
    std::string line;    // "FILE[:LINE:COLUMN]: what", as standard error shows it
  };
  std::vector<u8> executable;   // empty: the project cannot be built (the messages say why)
  bool unreadable = false;      // ... because one of its files cannot be read
  bool fails_check = false;     // the show was built but has errors that check would report
  bool breaks_in_play = false;  // ... or passes check but would break as it plays (a refusal)
  bool warned = false;
  std::vector<std::string> inputs;  // the files read, by their names in show.toml, show.toml first
  std::vector<Message> messages;
};

struct ProjectBuildOptions {
  bool nearest = false;  // a picture colour not in the palette takes the nearest one
  bool force = false;    // a show that fails check is warned about as fully as one that passes
  std::string label;     // names the show where no file of the project does
  std::string folder;    // put before a file's name in the messages ("mydemo/"; "" for none)
};

// Builds the project that `read` gives (with the header and code of `template_show`, if any),
// its PNGs through `png`. Writes nothing.
ProjectBuild build_show(const ProjectReader& read, const PngCodec& png,
                        const ShowFile* template_show, const ProjectBuildOptions& options);

}  // namespace sp::authoring
