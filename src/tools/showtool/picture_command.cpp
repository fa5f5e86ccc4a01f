/*
 * Makes a given PNG the picture of an existing project. It decodes the image, reads show.toml to
 * learn which files would be replaced, refuses if that would hit the source image or an existing
 * picture without force, and then builds the new files in memory before writing them. The exit
 * status tells unreadable files and refusals apart from malformed content.
 */
#include "tools/showtool/picture_command.h"

#include <toml++/toml.h>

#include "authoring/project_picture.h"
#include "authoring/project_toml.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "run/exit_status.h"
#include "tools/showtool/png_io.h"
#include "tools/showtool/project_folder.h"

namespace sp::showtool {

using namespace authoring;
namespace fs = std::filesystem;

int picture_command(const std::string& image_path, const fs::path& dir, bool force,
                    std::ostream& out, std::ostream& err) {
  std::string error;
  const auto image = read_binary_file(image_path, kMaxPngFileSize, "a PNG", error);
  if (!image) {
    err << image_path << ": cannot read: " << error << "\n";
    return kExitHostFailed;
  }
  PngPicture picture;
  try {
    picture = read_png_picture(*image, image_path);
  } catch (const PngError& e) {
    err << e.what() << "\n";
    return kExitMalformed;
  }
  const auto toml_text = read_project_toml_into(dir, err);
  if (!toml_text) return kExitHostFailed;
  std::vector<fs::path> replaced;
  try {
    const toml::table root = parse_project_toml(*toml_text);
    std::string picture_name = "picture.png";
    if (const auto* name = root["files"]["picture"].as_string()) picture_name = name->get();
    // The picture is at index 0 and the palette, if show.toml names one, at index 1; the checks
    // below rely on that order.
    replaced.push_back(dir / picture_name);
    if (const auto* name = root["files"]["palette"].as_string())
      replaced.push_back(dir / name->get());
  } catch (const ProjectError& e) {
    err << (dir / e.what()).string() << "\n";
    return kExitMalformed;
  }
  for (const fs::path& path : replaced) {
    std::error_code ec;
    // Compares the files themselves and not their spelling, so "a.png" and "./a.png" match. This
    // holds with force too, since writing would destroy the source image.
    if (fs::exists(path, ec) && fs::exists(image_path, ec) &&
        fs::equivalent(path, image_path, ec)) {
      err << "showtool picture: " << image_path << " is the project's " << path.filename().string()
          << ", which this command replaces; give the picture from another file\n";
      return kExitUsage;
    }
  }
  std::error_code ec;
  // Only the picture decides here; a palette file that exists on its own does not stop the
  // command.
  if (fs::exists(replaced[0], ec) && !force) {
    err << "showtool picture: " << dir.string() << " has " << replaced[0].string()
        << (replaced.size() > 1 ? " and " + replaced[1].string() : std::string())
        << "; --into replaces them only with --force\n";
    return kExitHostFailed;
  }

  ProjectPicture made;
  // The first handler that matches wins, so the unreadable case must stand before the general one
  // to keep its own exit status.
  try {
    made = make_project_picture(folder_reader(dir), libpng_codec(), picture, image_path,
                                (dir / "").string());
  } catch (const ProjectFileUnreadable& e) {
    err << e.what() << "\n";
    return kExitHostFailed;
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return kExitMalformed;
  }
  try {
    write_files(dir, made.files.files);
  } catch (const std::exception& e) {
    err << "showtool: " << e.what() << "\n";
    return kExitHostFailed;
  }
  // Joining with an empty name leaves a separator at the end, so the summary follows the folder
  // directly.
  out << (dir / "").string() << made.summary << "\n";
  return kExitOk;
}

}  // namespace sp::showtool
