// Running out of memory, one rule for workbench, kt610 and ctlsim. What a program holds is
// sized up front (the editor's text, its undo copy and its work area are made at the
// editor's capacity, and nothing it does takes more), so a failed allocation is no case a
// caller works around: the program ends. The terminal is given back first, then one line on
// standard error says why, and the program exits with 1 through exit, so that the other exit
// handlers (the demo controller's end) still run.
#pragma once

// What gives the terminal back at once without allocating; the terminal backend sets it while
// it holds the terminal, nullptr when nothing is to be given back.
using OutOfMemoryRestore = void (*)();
void set_out_of_memory_restore(OutOfMemoryRestore restore);

// The restore alone, once, for another end whose line must be seen after it: an assertion's
// before it aborts.
void give_terminal_back();

// The end: the restore, then "<program>: <report>" ("Out of Memory" when null) on standard
// error, then exit(1).
[[noreturn]] void out_of_memory(const char* report = nullptr);

// Makes out_of_memory the handler of every failed operator new (the std containers' too).
// Each program calls it first in main.
void install_out_of_memory_handler();
