// showtool: the authoring tool for shows: information, checks, and the round trip between a
// show executable and a folder of ordinary files.
#include <iostream>
#include <limits>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/cores.h"
#include "cli/option_values.h"
#include "cli/standard_streams.h"
#include "cli/user_config.h"
#include "host/window/window.h"
#include "host/window/window_options.h"
#include "run/exit_status.h"
#include "tools/showtool/commands.h"
#include "tools/showtool/font_command.h"
#include "tools/showtool/new_command.h"

namespace {

using namespace sp::showtool;
using namespace sp::authoring;
using sp::add_choice;
using sp::add_plain_flag;
using sp::not_empty;
using sp::whole_number;

// Each command's words from the command line, and the subcommand that reads them.
struct InfoArgs {
  // Belongs to the CLI::App. After parsing it converts to true if this command was the one given,
  // and run_showtool chooses by that.
  CLI::App* command = nullptr;
  std::string show;
  bool json = false;
};

// The options are bound to the fields of `a` by reference and parsing writes through them, so `a`
// must stay where it is until the command has run. The other add functions work in the same way.
void add_info(CLI::App& app, InfoArgs& a) {
  a.command = app.add_subcommand("info",
                                 "Describe a show: its settings, path, glyphs, script "
                                 "and what check finds");
  a.command
      ->add_option("SHOW", a.show,
                   "The show executable (- reads it from standard input), or a project "
                   "folder, built in memory")
      ->required()
      ->type_name("");
  add_plain_flag(*a.command, "--json", a.json, "Write the description as JSON");
}

struct CheckArgs {
  CLI::App* command = nullptr;
  std::vector<std::string> shows;
  bool strict = false;
};

void add_check(CLI::App& app, CheckArgs& a) {
  a.command = app.add_subcommand(
      "check", "Validate shows as the player does: one line per problem; status 3 if any fails");
  // Bound to a vector, so the one positional takes any number of shows: `check A B` fills `shows`
  // with both, in that order.
  a.command
      ->add_option("SHOW", a.shows,
                   "Show executables (- reads one from standard input) or project folders, "
                   "built in memory: their findings at the lines of show.toml and the script")
      ->required()
      ->type_name("");
  add_plain_flag(*a.command, "--strict", a.strict, "Treat warnings as errors (status 3)");
}

struct ExtractArgs {
  CLI::App* command = nullptr;
  std::string show;
  std::string dir;
  bool force = false;
};

void add_extract(CLI::App& app, ExtractArgs& a) {
  a.command = app.add_subcommand(
      "extract",
      "Write everything that makes a show into DIR: show.toml, picture.png, palette.gpl, "
      "font.png, script.txt, endscreen.ans or endscreen.bin (and endscreen.png, a preview)");
  // Positionals are filled in the order they are added, so SHOW has to come before DIR.
  a.command->add_option("SHOW", a.show, "The show executable")->required()->type_name("");
  a.command->add_option("DIR", a.dir, "An empty or new folder")->required()->type_name("");
  add_plain_flag(*a.command, "--force", a.force, "Write into a folder that is not empty");
}

struct SheetArgs {
  CLI::App* command = nullptr;
  std::string show;
  std::string output;
};

void add_sheet(CLI::App& app, SheetArgs& a) {
  a.command = app.add_subcommand(
      "sheet",
      "Draw a show on one PNG: the picture with the scroller's path, the font sheet with its "
      "glyph cells, the palette with the cycle ranges, and frames of the opening, the scroller, "
      "the closing and the final text screen");
  a.command
      ->add_option("SHOW", a.show,
                   "The show executable (- reads it from standard input), or a project "
                   "folder, built in memory")
      ->required()
      ->type_name("");
  // An empty name is refused while parsing, so the command is not started with an output that
  // cannot be written.
  a.command->add_option("-o,--output", a.output, "The PNG to write (required)")
      ->required()
      ->type_name("PNG")
      ->check(not_empty("a file name"));
}

struct BuildArgs {
  CLI::App* command = nullptr;
  std::string dir;
  std::string output;
  // Filled field by field by the options and handed to build_command whole; a flag that is not
  // given keeps the default set in BuildCommandOptions.
  BuildCommandOptions options;
};

void add_build(CLI::App& app, BuildArgs& a) {
  CLI::App* build = a.command = app.add_subcommand(
      "build", "Build a show executable from a folder that extract wrote (or a person made)");
  build->add_option("DIR", a.dir, "The show's folder, with show.toml")->required()->type_name("");
  build->add_option("-o,--output", a.output, "The show executable to write (required)")
      ->required()
      ->type_name("FILE")
      ->check(not_empty("a file name"));
  // An empty string in `template_show` stands for no template. The check refuses an empty name on
  // the command line, so a script's unset variable is an error rather than a silent build without
  // the template.
  build
      ->add_option("--template", a.options.template_show,
                   "Take the header and the program code from this show executable")
      ->type_name("SHOW")
      ->check(not_empty("the show executable's file name"));
  add_plain_flag(*build, "--force", a.options.force, "Write the show even if it fails check");
  add_plain_flag(*build, "--strict", a.options.strict,
                 "Treat warnings as errors: the show is not written if there is one");
  add_plain_flag(*build, "--nearest", a.options.nearest,
                 "Give a picture colour that is not in the palette the nearest palette colour "
                 "(with a warning) instead of refusing it");
}

struct PreviewArgs {
  CLI::App* command = nullptr;
  std::string dir;
  PreviewCommandOptions options;
  // Only the number is kept while parsing; run_preview turns it into the function that makes the
  // core.
  int core = 0;  // --cpu: the row of sp::cores()
  sp::WindowOptions window;
};

// Shares --template, --strict and --nearest with build, and writes them into the nested build
// options. There is no --force, because a show that fails check does not play here.
void add_preview(CLI::App& app, PreviewArgs& a) {
  CLI::App* preview = a.command = app.add_subcommand(
      "preview",
      "Play a show's folder in a window, built in memory, and build it again whenever one of "
      "its files changes: the new build plays on from the same frame, and while a build fails "
      "the last good one plays on");
  preview->add_option("DIR", a.dir, "The show's folder, with show.toml")->required()->type_name("");
  preview
      ->add_option("--template", a.options.build.template_show,
                   "Take the header and the program code from this show executable")
      ->type_name("SHOW")
      ->check(not_empty("the show executable's file name"));
  add_plain_flag(*preview, "--strict", a.options.build.strict,
                 "Treat warnings as errors: a build with one does not play");
  add_plain_flag(*preview, "--nearest", a.options.build.nearest,
                 "Give a picture colour that is not in the palette the nearest palette colour "
                 "(with a warning) instead of refusing it");
  sp::add_cpu_option(*preview, a.core, "showtool");
  // Has to come before the lines that look up --hold and --end-screen: get_option throws for a
  // name that has not been added.
  sp::add_window_options(*preview, a.window);
  // The preview always keeps the final screen, and never hands it to a terminal; the user's
  // configuration file may still name end_screen for the player.
  preview->remove_option(preview->get_option("--hold"));
  // An empty group hides an option from the help but still lets it be parsed.
  preview->get_option("--end-screen")->group("");
  // For tests: end after presenting N frames.
  preview->add_option("--frames", a.options.frames)
      ->group("")
      ->transform(whole_number(0, std::numeric_limits<sp::u32>::max()));
  preview->footer(
      "In the window: Pause pauses and plays on, . (full stop) shows the next frame (while "
      "playing it pauses), Home plays the show again from its start, [ and ] go back and ahead "
      "70 frames (one second). The show is played again from its start to the frame to show, "
      "unseen, with the keys it was given up to that frame. F11 or Alt+Enter switches "
      "fullscreen, F12 saves the frame beside the folder as FOLDER-FRAME.png; none of these "
      "keys reach the show. The title shows the frame; a failed build's first error shows in a "
      "band at the bottom of the window and in the title. Closing the window ends the preview.");
}

int run_preview(PreviewArgs& a) {
  // Has to happen before preview_command, which takes the core from `options`; without it the
  // default native core would play whatever --cpu says.
  a.options.core = sp::cores()[static_cast<std::size_t>(a.core)].make;
  // Called with the path beside which screenshots go. It refers to `a`, which lives in
  // run_showtool until the preview has returned.
  const auto open = [&a](const std::filesystem::path& show_path) {
    // Tested when the window is about to be opened, so that the message can name the variables to
    // set; the exception is the one OpenWindow is declared to throw.
    if (!sp::display_available()) {
      throw sp::WindowError(
          "preview needs a display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset, "
          "or the display cannot be opened)");
    }
    return sp::open_window(a.window, show_path);
  };
  return preview_command(a.dir, a.options, open, std::cerr);
}

struct FontArgs {
  CLI::App* command = nullptr;
  std::string file;
  std::string dir;
  std::string into;
  bool force = false;
  // Kept as text and parsed again in run_font. CLI11 does not run an option's check on a default,
  // so this value must itself be a valid range.
  std::string colours = "15";
  std::string palette;
  // -1 means no outline. The option takes only 0 to 255, so the value cannot come from the command
  // line, and 0 remains usable as a colour.
  int outline = -1;
  int background = 0;
  FontSheetOptions options;
};

void add_font(CLI::App& app, FontArgs& a) {
  CLI::App* font = a.command = app.add_subcommand(
      "font",
      "Render the glyphs of a TrueType font into a font sheet (DIR/font.png, 8-bit indexed) "
      "and their glyph table for show.toml (DIR/glyphs.toml)");
  font->add_option("FONT", a.file, "The TrueType or OpenType font file")->required()->type_name("");
  auto* output = font->add_option("-o,--output", a.dir,
                                  "The folder to write into (made if missing); not with --into")
                     ->type_name("DIR")
                     ->check(not_empty("a folder's name"));
  auto* into = font->add_option("--into", a.into,
                                "A project folder: the sheet becomes its font file and the glyph "
                                "table and cell size go into its show.toml; not with --output")
                   ->type_name("DIR")
                   ->check(not_empty("a project folder's name"));
  // Giving both is an error of the command line. Giving neither passes the parser and is caught in
  // run_font.
  output->excludes(into);
  add_plain_flag(*font, "--force", a.force,
                 "Replace what is there: with -o, font.png and glyphs.toml; with --into, the "
                 "project's font file and glyphs");
  font->add_option("--height", a.options.cell_height, "Rows of a glyph cell, 1 to 50 (required)")
      ->required()
      ->type_name("N")
      ->transform(whole_number(1, 50));
  font->add_option("--width", a.options.cell_width, "Columns of a glyph cell, 1 to 255 (required)")
      ->required()
      ->type_name("N")
      ->transform(whole_number(1, 255));
  // A validator returns an empty string for a value it accepts and the message otherwise. An empty
  // list gets its own message here; anything else is left to font_chars_problem.
  font->add_option("--chars", a.options.chars,
                   "The characters, UTF-8, each standing for its code page 437 byte (default: "
                   "printable ASCII)")
      ->type_name("CHARS")
      ->check(CLI::Validator(
          [](std::string& in) {
            return in.empty() ? sp::shown_value(in) + ": write the characters to render"
                              : font_chars_problem(in);
          },
          "", "characters"));
  font->add_option("--size", a.options.pixel_size,
                   "Pixel size of the font (default: the largest at which every character fits the "
                   "height; wider characters are set narrower; 1 to 400)")
      ->type_name("N")
      ->transform(whole_number(1, 400));
  // The check only tests whether the text parses and throws the result away. Testing it here makes
  // a bad range an error of the command line, reported before a file is read.
  font->add_option("--colours", a.colours,
                   "Colour index of the glyphs, or FIRST-LAST: a vertical gradient from FIRST at "
                   "the top to LAST at the bottom, up or down the indices (default 15)")
      ->type_name("N|FIRST-LAST")
      ->check(CLI::Validator(
          [](std::string& in) {
            return parse_colour_range(in)
                       ? std::string()
                       : sp::shown_value(in) +
                             ": write a colour index N or a range FIRST-LAST, of colour indices "
                             "0 to 255";
          },
          "", "colours"));
  // The transform limits the number to 0 to 255, which is what lets run_font narrow it to a byte
  // without loss; the same goes for --background.
  font->add_option("--outline", a.outline,
                   "Colour index of an outline around each glyph (0 to 255)")
      ->type_name("N")
      ->transform(whole_number(0, 255, "a colour index"));
  font->add_option("--outline-width", a.options.outline_width,
                   "Pixels of the outline (1 to 4, default 1)")
      ->type_name("N")
      ->transform(whole_number(1, 4));
  font->add_option("--background", a.background,
                   "Colour index of every other pixel (0 to 255, default 0)")
      ->type_name("N")
      ->transform(whole_number(0, 255, "a colour index"));
  add_plain_flag(*font, "--fold-case", a.options.fold_case,
                 "Give each lower-case letter that is not rendered the cell of its upper-case "
                 "letter");
  // Only a name is taken here. Whether the file is a PNG or a GIMP palette is decided from its
  // content when the command reads it.
  font->add_option("--palette", a.palette,
                   "An indexed PNG (the picture) or a GIMP palette (palette.gpl) whose palette the "
                   "sheet gets, for a preview in the show's colours; the player reads only the "
                   "indices")
      ->type_name("PNG|GPL")
      ->check(not_empty("a PNG's file name"));
}

int run_font(FontArgs& a) {
  const auto range = parse_colour_range(a.colours);  // --colours' check took it
  // Dereferenced without a test: the value is either one that passed the check of --colours or the
  // default of FontArgs.
  a.options.gradient_first = range->first;
  a.options.gradient_last = range->last;
  // Without --outline the field is left as FontSheetOptions sets it. The test is for 0 or more
  // because 0 is a colour index too.
  if (a.outline >= 0) a.options.outline = static_cast<sp::u8>(a.outline);
  a.options.background = static_cast<sp::u8>(a.background);
  // The parser has excluded --into together with --output, so at most one of the two folders is
  // set, and an empty string reliably means that the option was not given.
  if (!a.into.empty()) {
    return font_into_command(a.file, a.into, a.palette, a.options, a.force, std::cout, std::cerr);
  }
  // Neither folder was given. The parser cannot report this, since each option is optional by
  // itself, so the usage status is returned here.
  if (a.dir.empty()) {
    std::cerr << "showtool font: --output: missing; write -o DIR (a folder for font.png and "
                 "glyphs.toml) or --into DIR (a project folder)\n";
    return sp::kExitUsage;
  }
  return font_command(a.file, a.dir, a.palette, a.options, a.force, std::cout, std::cerr);
}

struct NewArgs {
  CLI::App* command = nullptr;
  std::string dir;
  // Row 0 is taken when --from is not given, and the help calls that default demo, so the demo
  // must stay the first row.
  int from = 0;  // in kExampleKinds
  bool force = false;
};

void add_new(CLI::App& app, NewArgs& a) {
  a.command = app.add_subcommand(
      "new",
      "Make a project folder to start a show from: a copy of an example that builds and plays "
      "as it is, with its picture, rendered font, script, end screen and show.toml");
  a.command->add_option("DIR", a.dir, "An empty or new folder")->required()->type_name("");
  std::vector<sp::Choice<int>> kinds;
  // The value of each choice is its row number, so whatever --from accepts is a valid index into
  // kExampleKinds, and a new row there becomes a choice without a change here.
  for (int i = 0; i < int(std::size(kExampleKinds)); ++i) {
    kinds.push_back({kExampleKinds[i].name, i, kExampleKinds[i].description});
  }
  add_choice(*a.command, "--from", a.from, kinds, "The example to start from (default demo)");
  add_plain_flag(*a.command, "--force", a.force,
                 "Write into a folder that is not empty, replacing the files of a project");
}

// The command of that name, or nullptr.
CLI::App* command_named(CLI::App& app, const std::string& name) {
  // With a filter CLI11 goes through all the subcommands that were added, not just the one on the
  // command line, so `help build` finds a command that was not itself given.
  const auto found =
      app.get_subcommands([&](CLI::App* command) { return command->get_name() == name; });
  return found.empty() ? nullptr : found[0];
}

// Builds the command line, parses it and runs the one command it names. The argument structs are
// locals of this function, so they outlive both the parsing that fills them and the command that
// reads them.
int run_showtool(int argc, char** argv) {
  CLI::App app{"showtool " SHOWPLAYER_VERSION
               ": looks into shows, checks them, takes them apart into files a person edits "
               "with ordinary tools, and builds shows from such files."};
  sp::use_plain_command_line(app, "showtool");
  app.set_version_flag("--version", "showtool " SHOWPLAYER_VERSION);
  // Exactly one command: the chain of tests at the end relies on it.
  app.require_subcommand(1);
  InfoArgs info;
  add_info(app, info);
  CheckArgs check;
  add_check(app, check);
  SheetArgs sheet;
  add_sheet(app, sheet);
  ExtractArgs extract;
  add_extract(app, extract);
  BuildArgs build;
  add_build(app, build);
  FontArgs font;
  add_font(app, font);
  PreviewArgs preview;
  add_preview(app, preview);
  NewArgs new_project;
  add_new(app, new_project);
  std::string help_topic;
  CLI::App* help = app.add_subcommand("help", "Describe showtool, or one of its commands");
  help->add_option("COMMAND", help_topic, "The command to describe")->type_name("");
  // An empty filter yields every subcommand added so far, so this has to follow the last add call;
  // one added later would be listed under another heading.
  for (CLI::App* command : app.get_subcommands({})) command->group("Commands");

  app.footer(
      "Inputs: of a show only its header and the 576 KiB of image that DOS could load are read; "
      "a project's show.toml, script and palette are refused past 1 MiB, its PNGs past 16 MiB, "
      "its other files past 2 MiB, a font past 64 MiB. A FIFO waits for its writer, as cat "
      "would.\n\n"
      "Exit status: 0 done, 1 a file cannot be read or written, 2 wrong command line, "
      "3 a malformed show or project.");
  // CLI11 reports --help and --version as exceptions too, with exit code 0. app.exit prints the
  // help, the version or the error; an error's own code, 100 or more, is replaced by the usage
  // status that the footer promises.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return e.get_exit_code() == 0 ? status : sp::kExitUsage;
  }
  if (*help) {
    if (help_topic.empty()) {
      // Asks the formatter directly, because app.help() passes on to the subcommand that was
      // parsed, which is `help` itself here.
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return sp::kExitOk;
    }
    CLI::App* topic = command_named(app, help_topic);
    if (topic == nullptr) {
      // The topic is an ordinary positional that the parser accepts whatever it says, so a name
      // that is no command is refused here, with the usage status.
      std::cerr << "showtool help: " << sp::not_a_command(app, help_topic)
                << "\nRun with --help for more information.\n";
      return sp::kExitUsage;
    }
    // The program's name goes in front, so the usage line reads as the user would type it, such as
    // `showtool build`.
    std::cout << topic->help(app.get_name());
    return sp::kExitOk;
  }
  // The example goes on by name: the row number from --from is looked up in the same table that
  // the choices were made from.
  if (*new_project.command) {
    return new_command(new_project.dir, kExampleKinds[new_project.from].name, new_project.force,
                       sp::example_projects(), std::cout, std::cerr);
  }
  if (*info.command) return info_command(info.show, info.json, std::cout, std::cerr);
  if (*sheet.command) return sheet_command(sheet.show, sheet.output, std::cout, std::cerr);
  if (*check.command) return check_command(check.shows, check.strict, std::cout, std::cerr);
  if (*extract.command) {
    return extract_command(extract.show, extract.dir, extract.force, std::cout, std::cerr);
  }
  if (*font.command) return run_font(font);
  if (*preview.command) {
    // The user's configuration is applied to preview alone, and before run_preview, which reads
    // the fields that its options fill. A problem in that file is only a warning, and the preview
    // still opens.
    if (const auto path = sp::user_config_path()) {
      for (const auto& warning : sp::apply_user_config(*preview.command, *path)) {
        std::cerr << "showtool: warning: " << warning << "\n";
      }
    }
    return run_preview(preview);
  }
  // No test is needed: one command is required, and each of the others has returned above. A new
  // command needs its own test before this line, or it would end up here as a build with empty
  // arguments.
  return build_command(build.dir, build.output, build.options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // The command has finished by the time its status is passed on, so its output has all been
  // handed to the streams that are now closed off.
  return sp::finish_standard_streams("showtool", run_showtool(argc, argv));
}
