// `workbench library ...`: the program library of the working folder from a script, with the
// FILE menu's table layer, lock, writer and order of steps.
//
// Scripts share a library with each other and with the full screen: every command waits its
// turn for the lock (LIBRARY_SCRIPT_WAIT_MS by default, --wait SECONDS, 0 to fail at once);
// readers (list, show, check) share it and write nothing at all. Nothing stored differs from
// what was given: a text the editor could not hold whole is refused, and what is stored is
// byte for byte what `show` gives back.
#pragma once
#include <string>

#include "library/library_access.h"
#include "shell/command_entry.h"

struct LibraryCommand {
  std::string action;      // list, show, save, delete, check, pack, export, import
  std::string name;        // in the screen's code page, as Save stores it
  std::string name_typed;  // as given, for the messages
  std::string file;        // save: the program text file ("-": standard input)
  std::string dir;         // export, import: the folder of text files
  bool replace = false;    // save, import: over a program of that name
  bool lf = false;         // export: LF line ends
  bool utf8 = false;       // export, import: the files in UTF-8
  bool repair = false;     // check: make a sound library of what can be read
  int wait_ms = LIBRARY_SCRIPT_WAIT_MS;
};

// The command line's words and options as a library command: "" or what is wrong with them.
std::string library_command_of(const CommandArgs& args, LibraryCommand* c);

// Runs it: 0 done, 1 failed (the message on standard error).
int run_library_command(const LibraryCommand& c);
