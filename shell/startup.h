// Start-up and Quit of workbench, in their fixed order.
#pragma once
#include <string>
#include <vector>

struct StartupOptions {
  std::vector<std::string> display_args;  // what the long options left
  bool use_terminal = true;               // false: the memory backend (tests)
  bool monochrome_adapter = false;        // for the memory backend
};

// Steps up to the main menu; 0, or 1 when the terminal cannot be used (message on stderr).
int workbench_start(const StartupOptions& options);

// Runs the main bar menu until Quit ends the program.
void workbench_main_loop();

// The Quit action: returns 0 when the user cancels at the end screen; otherwise shuts down and
// calls the exit function (std::exit by default; tests replace it).
int quit_program();
using ExitFunction = void (*)(int code);
void set_exit_function(ExitFunction fn);
