// What the kt610 benchmarks share: an Xvfb display of their own, kt610 started on it with a
// pseudo-terminal for its banner and another as its COM1, and the CPU time a process has used.
#pragma once
#include <sys/types.h>

#include <string>

pid_t start_xvfb(std::string* display);  // -1 when it did not start
void stop(pid_t pid);                    // SIGTERM, then SIGKILL after 5 s
double cpu_seconds(pid_t pid);           // user + system, all its threads; -1 when gone

// Reads what the program writes to its terminal until `text` shows or the time is up.
bool wait_output(int fd, const std::string& text, int timeout_ms, std::string* all);

struct Kt610Run {
  pid_t pid = -1;
  int term = -1;       // the banner's terminal (keep it drained)
  std::string output;  // what kt610 wrote there
  bool open = false;   // the panel is open
};
// kt610 launched on `line` as COM1 with its window on `display`, past its banner.
Kt610Run start_kt610(const char* program, const std::string& display, const std::string& line);
