// The shell commands' messages: on standard error, after the program's name, one line each,
// and never a request to press a key (nobody is there to press it).
#pragma once
#include <string>

// "workbench: what (why)", or "workbench: what" without a reason. Returns 1, the status of a
// command that failed.
int command_fail(const std::string& what, const char* why = nullptr);

// "workbench: what" and where to look for the right command line. Returns 2, the status of a
// wrong command line.
int command_usage_error(const std::string& what);

// A screen line as a script reads it: the sentence that asks for a key left out.
std::string without_key_request(const std::string& line);
