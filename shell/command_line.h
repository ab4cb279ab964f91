// The command line: long options are taken off first; what is left goes to the display rule.
#pragma once
#include <string>
#include <vector>

struct CommandLine {
  std::string com1, com2;  // device paths or port URLs for COM1 / COM2 ("" = default)
  bool demo = false;       // run on the virtual controller
  bool keys = false;       // the key-test screen
  bool help = false;
  bool version = false;
  std::string error;              // a bad option, for the user
  std::vector<std::string> rest;  // the display switches and anything else
};

CommandLine parse_command_line(int argc, const char* const* argv);
const char* usage_text();
