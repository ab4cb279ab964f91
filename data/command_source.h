// The command source (data/commands.txt): one command a line, its fields separated by '|':
//   ITEM | COMMAND | HELP | QV | 730 | TANDEM_4 | VT | WT
// ITEM is the line the command reference lists, COMMAND the text it types, HELP the command's
// help topic key, then Y or N for each product family. Lines starting with '#' are notes, and
// blank lines are skipped. It becomes COMMAND.DBF, written by the table layer.
#pragma once
#include <string>
#include <vector>

constexpr int COMMAND_ITEM_WIDTH = 70;
constexpr int COMMAND_TEXT_WIDTH = 20;
constexpr int COMMAND_HELP_WIDTH = 39;
constexpr int COMMAND_PRODUCTS = 5;

struct CommandRow {
  std::string item, command, help;
  bool products[COMMAND_PRODUCTS] = {};
  int source_line = 0;
};

// Parses the source; every problem appends a message naming the line.
std::vector<CommandRow> parse_command_source(const std::string& text,
                                             std::vector<std::string>* errors);

// Whether the virtual controller takes the command text as a program would hold it: the
// name of one of its commands (its argument typed after it), or a whole command.
bool controller_takes(const std::string& command);

// Writes COMMAND.DBF (replacing a file of that name). 0, or -1 (the table layer reported why).
int write_command_table(const std::string& path, const std::vector<CommandRow>& rows);
