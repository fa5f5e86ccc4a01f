// How showplayer and showtool present their command line: --help in the user's words (no
// parser notation such as "REQUIRED" or "Excludes:"), and every mistake as one line that names
// the option, the value and what to write instead, in the shape of the options' own checks.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace sp {

// Sets the help's layout and the options' defaults of `app` (before its options and commands
// are added: they take them over) and the message of a mistake, which starts with `program`
// (and the command, for a command's own mistake). An option given twice takes the later value,
// as a shell alias's option gives way to the one typed after it.
void use_plain_command_line(CLI::App& app, const std::string& program);

// "biuld: not a command; did you mean build? (the commands are ...)": the message for a word
// that is none of the commands of `app`, naming the one meant where one is close to it.
std::string not_a_command(const CLI::App& app, const std::string& word);

}  // namespace sp
