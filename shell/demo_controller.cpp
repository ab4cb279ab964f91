// The demo's virtual controller: ctlsim started beside this program, its device used as COM1.
#include "shell/demo_controller.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controller/ctlsim_spawn.h"
#include "platform/serial/serial.h"

namespace {
pid_t demo_pid = -1;

void stop_demo_controller() {
  if (demo_pid > 0) ctlsim_stop(demo_pid);
  demo_pid = -1;
}
}  // namespace

int start_demo_controller() {
  CtlsimOptions options;
  options.sample = true;  // a few sequences and variables to upload straight away
  options.quiet = true;
  std::string path, error;
  if (ctlsim_spawn(options, &path, &demo_pid, &error) != 0) {
    std::fprintf(stderr, "workbench: cannot start the virtual controller: %s\n", error.c_str());
    return 1;
  }
  serial_set_port_path(0, path.c_str());
  std::atexit(stop_demo_controller);
  return 0;
}
