// `workbench check`: the port check of the Set-Up screen.
#include <cstdio>

#include "shell/command_entry.h"
#include "shell/command_port.h"

namespace {

// Turns the outcome of check_line into an exit status for the command table, which reaches this
// function through the .run pointer of CHECK_COMMAND.
int run_check(const CommandArgs&) {
  // The reason is already on standard error by now, so only the status is left.
  if (!check_line()) return 1;
  std::puts("RS232c Port Checks Out Fine");
  return 0;
}

}  // namespace

const CommandEntry CHECK_COMMAND = {
    .name = "check",
    .overview = "  check                   the port check of the Set-Up screen\n",
    .help =
        "Usage: workbench check [options]\n"
        "The port check of the Set-Up screen: two blanks out, their echo back.\n"
        "Says \"RS232c Port Checks Out Fine\" (exit 0) or the failure and its reason (1).\n",
    .options = {},
    .most_words = 0,
    .check_words = nullptr,
    .run = run_check,
};
