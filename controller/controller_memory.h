// What the virtual controller remembers: numbered sequences (the commands stored between
// XD n and XT) and numbered variables, and the texts it answers about them. The reply shapes
// are those the workbench's uploads read: directory lines and listings opened by '*' and
// closed by the prompt '>', variable values signed and zero-padded after the sign.
#pragma once
#include <map>
#include <string>
#include <vector>

constexpr int MAX_SEQUENCE_NUMBER = 999;
constexpr int MAX_SEQUENCES = 100;
constexpr int MAX_SEQUENCE_SIZE = 99999;  // bytes, as the five-digit size of the directory
constexpr int MAX_VARIABLE_NUMBER = 999;

struct ControllerMemory {
  std::map<int, std::vector<std::string>> sequences;  // number -> stored commands, in order
  std::map<int, double> variables;                    // unset variables read as 0
};

// Bytes a sequence takes: each command and the blank after it.
int memory_sequence_size(const std::vector<std::string>& commands);

// CR LF '*' "SEQ nnn SIZE sssss" for each sequence, then CR LF '>'; "*NONE" when empty.
std::string memory_directory_reply(const ControllerMemory& m);
// CR LF '*', the commands with a blank after each (a CR LF after every eighth), CR LF '>'.
// An unknown sequence lists nothing between '*' and the prompt.
std::string memory_listing_reply(const ControllerMemory& m, int number);
// CR LF '*', the value as sign, eight integer digits, '.', three decimals, CR LF '>'.
std::string memory_variable_reply(const ControllerMemory& m, int number);
// Every sequence as program text that can be downloaded again: a line
// "<a>XE n <a>XD n", the commands in lines, each line ended by CR; a note when there are none.
std::string memory_program_text(const ControllerMemory& m, int address);
