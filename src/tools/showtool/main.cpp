// showtool: the authoring tool for shows: information, checks, and the round trip between a
// show executable and a folder of ordinary files.
#include <iostream>

#include <CLI/CLI.hpp>

#include "host/exit_status.h"
#include "tools/showtool/commands.h"

int main(int argc, char** argv) {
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
  info->add_option("SHOW", info_show, "The show executable")->required();
  info->add_flag("--json", info_json, "Write the description as JSON");

  std::vector<std::string> check_shows;
  auto* check = app.add_subcommand(
      "check", "Validate shows as the player does: one line per problem; status 3 if any fails");
  check->add_option("SHOW", check_shows, "Show executables")->required();

  std::string extract_show;
  std::string extract_dir;
  bool extract_force = false;
  auto* extract = app.add_subcommand(
      "extract",
      "Write everything that makes a show into DIR: show.toml, picture.png, font.png, "
      "script.txt, endscreen.bin (and endscreen.png, a preview)");
  extract->add_option("SHOW", extract_show, "The show executable")->required();
  extract->add_option("DIR", extract_dir, "An empty or new folder")->required();
  extract->add_flag("--force", extract_force, "Write into a folder that is not empty");

  std::string build_dir;
  std::string build_output;
  std::string build_template;
  bool build_force = false;
  auto* build = app.add_subcommand(
      "build", "Build a show executable from a folder that extract wrote (or a person made)");
  build->add_option("DIR", build_dir, "The show's folder, with show.toml")->required();
  build->add_option("-o,--output", build_output, "The show executable to write")->required();
  build->add_option("--template", build_template,
                    "Take the header and the program code from this show executable");
  build->add_flag("--force", build_force, "Write the show even if it fails check");

  app.footer(
      "Exit status: 0 done, 1 a file cannot be read or written, 2 wrong command line, "
      "3 a malformed show or project.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return e.get_exit_code() == 0 ? status : sp::kExitUsage;
  }
  using namespace sp::showtool;
  if (*info) return info_command(info_show, info_json, std::cout, std::cerr);
  if (*check) return check_command(check_shows, std::cout, std::cerr);
  if (*extract) {
    return extract_command(extract_show, extract_dir, extract_force, std::cout, std::cerr);
  }
  return build_command(build_dir, build_output, build_template, build_force, std::cout, std::cerr);
}
