// A program run as a script runs it: in a folder, standard input from a path, standard output
// and standard error into files of that folder, read back once it ends.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit (a signal, or not started)
  std::string out, err;
  int64_t took_ms = 0;
};

// argv[0] is the program (searched on PATH when it has no slash). `between` is called on every
// pass while it runs, with the milliseconds so far and its pid, and waits a little itself
// (without one, each pass sleeps 10 ms). After two minutes the program is killed.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& dir,
                       const std::string& input = "/dev/null",
                       const std::function<void(int64_t ms, pid_t pid)>& between = nullptr);
