// ctlsim's line: a pseudo-terminal whose slave is the controller's "port", and the loop
// that reads from it, feeds the controller, and writes its replies, with the line faults of
// the options (rate, garbling, silence, hang-up) applied on the way.
#pragma once
#include <string>

#include "controller/ctlsim_options.h"
#include "platform/host/unique_fd.h"

struct CtlsimLine {
  UniqueFd master;
  UniqueFd slave;    // kept open so the line stays up between clients
  std::string path;  // the slave's device path
  std::string link;  // the symlink made to it, if any
};

// Opens the pty (raw, 8 bits) and makes the symlink: 0, or -1 with *error.
int ctlsim_line_open(CtlsimLine& line, const std::string& link, std::string* error);
void ctlsim_line_close(CtlsimLine& line);  // also removes the symlink

// Termination signals end ctlsim_run cleanly; call first, before anyone can send them.
void ctlsim_catch_signals();
// Runs the controller on the line until a termination signal or the hang-up fault.
// Returns the exit code.
int ctlsim_run(CtlsimLine& line, const CtlsimOptions& options);

// The program text --sample loads, for the unit at address.
std::string ctlsim_sample_program(int address);
