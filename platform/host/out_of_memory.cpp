// The end on running out of memory. The line is formatted in a fixed buffer and written with
// write(2): nothing here may ask for memory.
#include "platform/host/out_of_memory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// Reached from the new-handler, which takes no context, while anything may be failing.
OutOfMemoryRestore restore_terminal = nullptr;
bool ending = false;

void write_line(const char* report) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%s: %s\n", program_invocation_short_name,
                              report ? report : "Out of Memory");
  if (n <= 0) return;
  size_t left = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
  const char* p = line;
  while (left > 0) {
    const ssize_t w = write(STDERR_FILENO, p, left);
    if (w <= 0) break;
    p += w;
    left -= size_t(w);
  }
}

void new_failed() { out_of_memory(); }

}  // namespace

void set_out_of_memory_restore(OutOfMemoryRestore restore) { restore_terminal = restore; }

void give_terminal_back() {
  const OutOfMemoryRestore restore = std::exchange(restore_terminal, nullptr);
  if (restore) restore();
}

void out_of_memory(const char* report) {
  if (ending) {
    // An exit handler ran out too: the line was written, only the end is left.
    _exit(EXIT_FAILURE);
  }
  ending = true;
  give_terminal_back();
  write_line(report);
  std::exit(EXIT_FAILURE);
}

void install_out_of_memory_handler() { std::set_new_handler(new_failed); }
