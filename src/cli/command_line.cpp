#include "cli/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cli/option_values.h"

namespace sp {
namespace {

// --help without the parser's notation: an option shows its placeholder only (what it needs or
// excludes, the help says in words), and the sections are named as a user names them.
class PlainHelp : public CLI::Formatter {
 public:
  PlainHelp() {
    label("Positionals", "Arguments");
    label("Subcommands", "Commands");
    label("SUBCOMMAND", "COMMAND");
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return "";
    std::string text = " " + option->get_type_name();
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
    return text;
  }
};

// The command whose line went wrong: the innermost one that was given.
const CLI::App& command_of(const CLI::App& app) {
  const CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return *command;
}

// "showtool build" for a command of `program`, "showtool" for the program itself.
std::string command_name(const CLI::App& command, const std::string& program) {
  const CLI::App* parent = command.get_parent();
  return parent == nullptr ? program : command_name(*parent, program) + " " + command.get_name();
}

// How the command line of `command` goes: "showtool build [OPTIONS] DIR".
std::string usage_of(const CLI::App& command, const std::string& program) {
  std::string usage =
      PlainHelp().make_usage(&command, command_name(command, program));  // "Usage: ...\n"
  const std::string_view prefix = "Usage: ";
  if (usage.rfind(prefix, 0) == 0) usage.erase(0, prefix.size());
  while (!usage.empty() && (usage.back() == '\n' || usage.back() == ' ')) usage.pop_back();
  return usage;
}

// The commands of `app`: "info, check or build".
std::string commands_of(const CLI::App& app) {
  std::string list;
  const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
  for (std::size_t i = 0; i < commands.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
  }
  return list;
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The distance between two words in edits of one letter (a swap of two neighbours is one).
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The option's name at the start of CLI11's message ("--frames: ..."), or empty.
std::string leading_name(const std::string& message) {
  const std::size_t colon = message.find(':');
  if (colon == std::string::npos || !starts_with(message, "-")) return {};
  return message.substr(0, colon);
}

// What follows the option on the command line: its placeholder ("N", "4:3|square").
std::string placeholder(const CLI::App& command, const std::string& name) {
  const CLI::Option* option = command.get_option_no_throw(name);
  if (option == nullptr) return {};
  if (!option->get_option_text().empty()) return option->get_option_text();
  return option->get_type_name();
}

std::string extra_argument(const CLI::App& command, const std::string& program,
                           const std::string& what) {
  const std::string name_of_command = command_name(command, program);
  std::vector<std::string> extras = command.remaining();
  const std::string word = extras.empty() ? what : extras.front();
  if (starts_with(word, "-") && word != "-") {
    const std::string name = word.substr(0, word.find('='));
    return name + ": not an option of " + name_of_command + "; " + name_of_command +
           " --help lists them";
  }
  if (!command.get_subcommands([](const CLI::App*) { return true; }).empty()) {
    return not_a_command(command, word);
  }
  return shown_value(word) + ": one argument too many; write " + usage_of(command, program);
}

// The message for a mistake that CLI11 reports on the command line of `app`, the top of
// `program`'s, without the program's name: "--frames: no value; write --frames N".
std::string command_line_mistake(const CLI::App& app, const std::string& program,
                                 const CLI::Error& error) {
  const CLI::App& command = command_of(app);
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::string_view marker = "expected: ";
    const std::size_t at = message.find(marker);
    return extra_argument(command, program,
                          at == std::string::npos ? message : message.substr(at + marker.size()));
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    if (starts_with(message, "A subcommand")) {
      if (!command.remaining().empty()) {  // a word that is not a command: "showtool biuld"
        return extra_argument(command, program, command.remaining().front());
      }
      return "no command; write one of " + commands_of(command) + " (" +
             command_name(command, program) + " --help says what each does)";
    }
    const std::string name = message.substr(0, message.find(' '));
    if (starts_with(name, "-")) {
      return name + ": missing; write " + name + " " + placeholder(command, name);
    }
    return name + ": missing; write " + usage_of(command, program);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string name = leading_name(message);
    if (!name.empty() && message.find(" missing") != std::string::npos) {
      return name + ": no value; write " + name + " " + placeholder(command, name);
    }
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    const std::size_t at = message.find(" excludes ");
    if (at != std::string::npos) {
      return message.substr(0, at) + ": not with " + message.substr(at + 10) + "; give one of them";
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // The options' own checks leave no value for CLI11 to fail on; should one get through, it
    // is still named in the options' words.
    const std::string_view prefix = "Could not convert: ";
    const std::size_t equals = message.find(" = ");
    if (starts_with(message, prefix) && equals != std::string::npos) {
      const std::string name = message.substr(prefix.size(), equals - prefix.size());
      return name + ": " + shown_value(message.substr(equals + 3)) + ": write " + name + " " +
             placeholder(command, name);
    }
  }
  return message;  // the options' own checks: "--aspect: 1: write 4:3 or square"
}

}  // namespace

std::string not_a_command(const CLI::App& app, const std::string& word) {
  // The command meant: one that starts with the word, or one at most two letters away.
  std::string meant;
  std::size_t closest = 3;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string& name = command->get_name();
    const std::size_t d =
        word.size() >= 2 && starts_with(name, word) ? 0 : edit_distance(word, name);
    if (d < closest) meant = name, closest = d;
  }
  if (meant.empty()) {
    return shown_value(word) + ": not a command; the commands are " + commands_of(app);
  }
  return shown_value(word) + ": not a command; did you mean " + meant + "? (the commands are " +
         commands_of(app) + ")";
}

void use_plain_command_line(CLI::App& app, const std::string& program) {
  app.formatter(std::make_shared<PlainHelp>());
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.failure_message([program](const CLI::App* failed, const CLI::Error& error) {
    return command_name(command_of(*failed), program) + ": " +
           command_line_mistake(*failed, program, error) +
           "\nRun with --help for more information.\n";
  });
}

}  // namespace sp
