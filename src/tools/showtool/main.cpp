// showtool: the authoring tool for shows: information, checks, and the round trip between a
// show executable and a folder of ordinary files.
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/decimal_option.h"
#include "cli/standard_streams.h"
#include "host/exit_status.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/font_sheet.h"

namespace {

int run_showtool(int argc, char** argv) {
  CLI::App app{"showtool " SHOWPLAYER_VERSION
               ": looks into shows, checks them, takes them apart into files a person edits "
               "with ordinary tools, and builds shows from such files."};
  app.set_version_flag("--version", "showtool " SHOWPLAYER_VERSION);
  app.require_subcommand(1);

  std::string info_show;
  bool info_json = false;
  auto* info = app.add_subcommand("info",
                                  "Describe a show: its settings, path, glyphs, script "
                                  "and what check finds");
  info->add_option("SHOW", info_show, "The show executable (- reads it from standard input)")
      ->required()
      ->type_name("");
  info->add_flag("--json", info_json, "Write the description as JSON");

  std::vector<std::string> check_shows;
  auto* check = app.add_subcommand(
      "check", "Validate shows as the player does: one line per problem; status 3 if any fails");
  check->add_option("SHOW", check_shows, "Show executables (- reads one from standard input)")
      ->required()
      ->type_name("");
  bool check_strict = false;
  check->add_flag("--strict", check_strict, "Treat warnings as errors (status 3)");

  std::string extract_show;
  std::string extract_dir;
  bool extract_force = false;
  auto* extract = app.add_subcommand(
      "extract",
      "Write everything that makes a show into DIR: show.toml, picture.png, font.png, "
      "script.txt, endscreen.bin (and endscreen.png, a preview)");
  extract->add_option("SHOW", extract_show, "The show executable (- reads it from standard input)")
      ->required()
      ->type_name("");
  extract->add_option("DIR", extract_dir, "An empty or new folder")->required()->type_name("");
  extract->add_flag("--force", extract_force, "Write into a folder that is not empty");

  std::string build_dir;
  std::string build_output;
  sp::showtool::BuildCommandOptions build_options;
  auto* build = app.add_subcommand(
      "build", "Build a show executable from a folder that extract wrote (or a person made)");
  build->add_option("DIR", build_dir, "The show's folder, with show.toml")
      ->required()
      ->type_name("");
  build->add_option("-o,--output", build_output, "The show executable to write")
      ->required()
      ->type_name("FILE");
  build
      ->add_option("--template", build_options.template_show,
                   "Take the header and the program code from this show executable")
      ->type_name("SHOW");
  build->add_flag("--force", build_options.force, "Write the show even if it fails check");
  build->add_flag("--strict", build_options.strict,
                  "Treat warnings as errors: the show is not written if there is one");
  build->add_flag("--nearest", build_options.nearest,
                  "Give a picture colour that is not in the palette the nearest palette colour "
                  "(with a warning) instead of refusing it");

  std::string font_file;
  std::string font_dir;
  std::string font_colours = "15";
  std::string font_palette;
  int font_outline = -1;
  int font_background = 0;
  sp::showtool::FontSheetOptions font_options;
  auto* font = app.add_subcommand(
      "font",
      "Render the glyphs of a TrueType font into a font sheet (DIR/font.png, 8-bit indexed) "
      "and their glyph table for show.toml (DIR/glyphs.toml)");
  font->add_option("FONT", font_file, "The TrueType or OpenType font file")
      ->required()
      ->type_name("");
  font->add_option("-o,--output", font_dir, "The folder to write into (made if missing)")
      ->required()
      ->type_name("DIR");
  font->add_option("--height", font_options.cell_height, "Rows of a glyph cell (1 to 50)")
      ->required()
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(1, 50).description(""));
  font->add_option("--width", font_options.cell_width, "Columns of a glyph cell (1 to 255)")
      ->required()
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(1, 255).description(""));
  font->add_option("--chars", font_options.chars,
                   "The characters, UTF-8, each standing for its code page 437 byte (default: "
                   "printable ASCII)")
      ->type_name("CHARS");
  font->add_option("--size", font_options.pixel_size,
                   "Pixel size of the font (default: the largest at which every character fits the "
                   "height; wider characters are set narrower; 1 to 400)")
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(1, 400).description(""));
  font->add_option("--colours", font_colours,
                   "Colour index of the glyphs, or FIRST-LAST: a vertical gradient from FIRST at "
                   "the top to LAST at the bottom (default 15)")
      ->type_name("N|FIRST-LAST");
  font->add_option("--outline", font_outline,
                   "Colour index of an outline around each glyph (0 to 255)")
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(0, 255).description(""));
  font->add_option("--outline-width", font_options.outline_width,
                   "Pixels of the outline (1 to 4, default 1)")
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(1, 4).description(""));
  font->add_option("--background", font_background,
                   "Colour index of every other pixel (0 to 255, default 0)")
      ->type_name("N")
      ->transform(sp::plain_decimal())
      ->check(CLI::Range(0, 255).description(""));
  font->add_flag("--fold-case", font_options.fold_case,
                 "Give each lower-case letter that is not rendered the cell of its upper-case "
                 "letter");
  font->add_option("--palette", font_palette,
                   "An indexed PNG (the picture) whose palette the sheet gets, for a preview in "
                   "the show's colours; the player reads only the indices")
      ->type_name("PNG");

  app.footer(
      "Inputs: of a show only its header and the 576 KiB of image that DOS could load are read; "
      "a project's show.toml and script are refused past 1 MiB, its PNGs past 16 MiB, its other "
      "files past 2 MiB, a font past 64 MiB. A FIFO waits for its writer, as cat would.\n\n"
      "Exit status: 0 done, 1 a file cannot be read or written, 2 wrong command line, "
      "3 a malformed show or project.");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("showtool: ") + e.what() + "\nRun with --help for more information.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return e.get_exit_code() == 0 ? status : sp::kExitUsage;
  }
  using namespace sp::showtool;
  if (*info) return info_command(info_show, info_json, std::cout, std::cerr);
  if (*check) return check_command(check_shows, check_strict, std::cout, std::cerr);
  if (*extract) {
    return extract_command(extract_show, extract_dir, extract_force, std::cout, std::cerr);
  }
  if (*font) {
    const auto range = parse_colour_range(font_colours);
    if (!range) {
      std::cerr << "showtool font: --colours " << font_colours
                << ": must be N or FIRST-LAST, colour indices 0 to 255, FIRST not above LAST\n";
      return sp::kExitUsage;
    }
    font_options.gradient_first = range->first;
    font_options.gradient_last = range->last;
    if (font_outline >= 0) font_options.outline = static_cast<sp::u8>(font_outline);
    font_options.background = static_cast<sp::u8>(font_background);
    return font_command(font_file, font_dir, font_palette, font_options, std::cout, std::cerr);
  }
  return build_command(build_dir, build_output, build_options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  return sp::finish_standard_streams("showtool", run_showtool(argc, argv));
}
