// Starting ctlsim as a child program, for `workbench --demo` and for the tests: the child's
// first line of output is its device path, which the caller then uses as its port.
#pragma once
#include <sys/types.h>

#include <string>

#include "controller/ctlsim_options.h"

// Starts the program (options.program, or ctlsim beside the running executable), waits up to
// five seconds for its device path, and returns 0 with *device_path and *pid set; -1 with
// *error (when given) saying why not. The child ends when the caller does, reads nothing
// from the caller's terminal and writes nothing to it.
int ctlsim_spawn(const CtlsimOptions& options, std::string* device_path, pid_t* pid,
                 std::string* error = nullptr);
// Ends the child (SIGTERM, then SIGKILL after two seconds) and reaps it: its exit status, or
// -1 when it could not be reaped.
int ctlsim_stop(pid_t pid);
