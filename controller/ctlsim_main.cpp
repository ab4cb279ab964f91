// ctlsim: a virtual controller of the family on a pseudo-terminal. It prints the device path
// as its first line of output, so a script or ctlsim_spawn can connect to it, then answers
// on that device until it is ended.
#include <cstdio>
#include <string>

#include "controller/command_table.h"
#include "controller/ctlsim_options.h"
#include "controller/ctlsim_run.h"
#include "platform/host/out_of_memory.h"
#include "platform/host/version.h"

namespace {
void print_commands() {
  size_t n = 0;
  const ControllerCommand* t = command_table(&n);
  std::printf("%-16s %s\n", "COMMAND", "WHAT IT DOES / WHAT IT ANSWERS");
  for (size_t i = 0; i < n; i++)
    std::printf("%-16s %s\n%16s -> %s\n", t[i].form, t[i].does, "", t[i].answer);
}
}  // namespace

int main(int argc, char** argv) {
  install_out_of_memory_handler();
  CtlsimOptions options;
  std::string error;
  switch (ctlsim_parse_options(argc, argv, &options, &error)) {
    case CtlsimParse::help:
      std::fputs(ctlsim_usage(), stdout);
      return 0;
    case CtlsimParse::version:
      std::printf("ctlsim %s\n", program_version());
      return 0;
    case CtlsimParse::commands:
      print_commands();
      return 0;
    case CtlsimParse::error:
      std::fprintf(stderr, "ctlsim: %s\n", error.c_str());
      std::fputs(ctlsim_usage(), stderr);
      return 2;
    case CtlsimParse::run:
      break;
  }
  ctlsim_catch_signals();
  CtlsimLine line;
  if (ctlsim_line_open(line, options.link, &error) != 0) {
    std::fprintf(stderr, "ctlsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", line.path.c_str());
  std::fflush(stdout);
  if (!options.quiet)
    std::fprintf(stderr, "ctlsim: controller at address %d on %s%s%s; Ctrl-C ends it\n",
                 options.address, line.path.c_str(), options.link.empty() ? "" : " and ",
                 options.link.c_str());
  int rc = ctlsim_run(line, options);
  ctlsim_line_close(line);
  return rc;
}
