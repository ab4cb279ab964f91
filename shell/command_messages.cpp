// The shell commands' messages.
#include "shell/command_messages.h"

#include <cstdio>

// Formats what the commands say on standard error and hands back the matching exit status, so a
// caller can report and leave in one return statement. A null or empty why drops the brackets.
int command_fail(const std::string& what, const char* why) {
  if (why && *why)
    std::fprintf(stderr, "workbench: %s (%s)\n", what.c_str(), why);
  else
    std::fprintf(stderr, "workbench: %s\n", what.c_str());
  return 1;
}

int command_usage_error(const std::string& what) {
  std::fprintf(stderr, "workbench: %s\nTry 'workbench --help'.\n", what.c_str());
  return 2;
}

std::string without_key_request(const std::string& line) {
  for (const char* request : {"Press any key", "press any key"}) {
    const size_t at = line.find(request);
    if (at == std::string::npos) continue;
    // Everything from the request on is dropped, then the blanks before it: "Disk full.  Press any
    // key" becomes "Disk full."
    std::string s = line.substr(0, at);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  return line;
}
