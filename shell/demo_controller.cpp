// The demo's virtual controllers: one ctlsim started beside this program for each of COM1 and
// COM2, so that either Set-Up choice reaches a controller.
#include "shell/demo_controller.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controller/ctlsim_spawn.h"
#include "platform/serial/serial.h"

namespace {
// Read by the exit handler that stops the demo controllers, whatever way the run ends.
pid_t demo_pids[XC_PORTS] = {-1, -1};

void stop_demo_controllers() {
  for (pid_t& pid : demo_pids) {
    if (pid > 0) ctlsim_stop(pid);
    pid = -1;
  }
}
}  // namespace

int start_demo_controller() {
  CtlsimOptions options;
  options.sample = true;  // a few sequences and variables to upload straight away
  options.quiet = true;
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(stop_demo_controllers);
    at_exit = true;
  }
  for (int port = 0; port < XC_PORTS; port++) {
    std::string path, error;
    if (ctlsim_spawn(options, &path, &demo_pids[port], &error) != 0) {
      std::fprintf(stderr, "workbench: cannot start the virtual controller: %s\n", error.c_str());
      stop_demo_controllers();
      return 1;
    }
    serial_set_port_path(port, path.c_str());
  }
  return 0;
}
