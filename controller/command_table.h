// The virtual controller's command language, in one table: every command it understands, the
// argument it takes, what it does and what it answers. controller.cpp runs commands through
// this table, `ctlsim --commands` prints it, and controller/README.md documents it.
//
// A command is a word ended by a blank or a carriage return. It may start with a device
// address (1-16): the unit carries out only commands with its own address or with none.
// The motion commands are in the table and move nothing; words it does not name are taken
// without a reply. Every byte received is echoed, whatever it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Controller;

// A word of decimal digits only (not empty), as a command's number is written.
bool all_digits(const std::string& s);

enum class ArgKind : uint8_t {
  none,    // nothing may follow the name
  number,  // a decimal number follows the name
  assign,  // a number, optionally "=" and a value
  value,   // an optional signed decimal value attached to the name (motion settings)
};

using CommandRun = void (*)(Controller& c, const std::string& arg, int64_t now_us);

struct ControllerCommand {
  const char* name;
  ArgKind arg;
  const char* form;    // how it is written, e.g. "XU n"
  const char* does;    // what it does
  const char* answer;  // what it sends back (beyond the echo)
  CommandRun run;
};

const ControllerCommand* command_table(size_t* count);
// The command that the word (address already taken off) names, with its argument text: the
// longest name whose argument fits. nullptr when none does.
const ControllerCommand* command_match(const std::string& word, std::string* arg);
