// One subcommand of workbench as an entry of the command table: its name, the lines it has in
// `workbench --help`, its own --help, the options it takes, the words it wants, and the
// function that runs it. subcommands.cpp holds the table; the command line's checking, the
// overview and each command's help are loops over the entries, so a command is added in one
// place: a file of its own that defines its entry, and a line of the table.
//
// Error rule: a command's run returns its exit status (0 done, 1 the controller or a file
// failed, with the message on standard error); a wrong command line is found before it runs
// and ends with status 2.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

// What the command line gave a command: its words, and the options it named with their values
// ("" for a flag).
struct CommandArgs {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  bool has(const char* option) const { return options.count(option) != 0; }
  std::string value(const char* option) const {
    const auto it = options.find(option);
    return it == options.end() ? "" : it->second;
  }
};

struct CommandOption {
  const char* name;        // "-o", "--sequence"
  const char* value_name;  // "FILE", "N"; nullptr for a flag
  const char* help;        // its line in the overview; nullptr when the overview says it otherwise
  // When given: whether the value is one the option takes; `wants` says what it takes.
  bool (*valid)(const std::string& value) = nullptr;
  const char* wants = nullptr;  // "--sequence wants a number"
};

struct CommandEntry {
  const char* name;
  const char* overview;  // its lines in `workbench --help`, before its options' lines
  const char* help;      // `workbench NAME --help`, before the options of every command
  std::vector<CommandOption> options;
  size_t most_words = 0;  // the words it takes at most
  // "" when the words are right, else the complaint (nullptr: only most_words is checked).
  std::string (*check_words)(const CommandArgs& args) = nullptr;
  int (*run)(const CommandArgs& args) = nullptr;
};

// The entries, each defined in the command's own file.
extern const CommandEntry CHECK_COMMAND;
extern const CommandEntry DOWNLOAD_COMMAND;
extern const CommandEntry UPLOAD_COMMAND;
extern const CommandEntry VERIFY_COMMAND;
extern const CommandEntry TERMINAL_COMMAND;
extern const CommandEntry PORTS_COMMAND;
extern const CommandEntry LIBRARY_COMMAND;

// A whole number from low to high, as the options take them: true with *out set.
bool command_number(const std::string& text, long low, long high, long* out);
