// Launching the panel simulator.
#include "shell/simulator_launch.h"

#include "platform/host/child.h"
#include "platform/host/paths.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/settings.h"
#include "services/status_line.h"

std::string simulator_path() { return executable_dir() + "/kt610"; }

std::vector<std::string> simulator_arguments() {
  return {"kt610", settings.com_port == 0 ? "0" : "1"};
}

int simulator_launch() {
  int attr = colour_display ? colour.white * colour.bg + colour.blue : colour.white;
  // The child must own the port: give up the driver first. The device paths go with it so
  // that it reaches the same controller (the demo's virtual one included).
  std::vector<std::string> env;
  for (int port = 0; port < XC_PORTS; port++) {
    const char* path = serial_port_path(port);
    if (path && *path)
      env.push_back(std::string(port == 0 ? "WORKBENCH_COM1=" : "WORKBENCH_COM2=") + path);
  }
  xct_unlk();
  xc_exit();
  int w = open_window(0, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  if (w >= 0) {
    clear_window(w);
    print_in(w, 10, 15, "Loading KT610 Simulator", attr);
  }
  display_present();
  display_suspend();
  run_child_and_wait(simulator_path(), simulator_arguments(), env);
  display_resume();
  xc_entr(16);
  xct_link();
  if (w >= 0) close_window(w);
  print_title_line();
  return 0;
}
