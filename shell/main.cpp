// workbench: the program entry.
#include <cstdio>

#include "platform/host/out_of_memory.h"
#include "platform/host/version.h"
#include "platform/serial/serial.h"
#include "services/display_setup.h"
#include "shell/command_line.h"
#include "shell/demo_controller.h"
#include "shell/key_test.h"
#include "shell/startup.h"
#include "shell/subcommands.h"

int main(int argc, char** argv) {
  install_out_of_memory_handler();
  if (argc > 1 && is_subcommand(argv[1])) return run_subcommand(argc, argv);
  CommandLine cl = parse_command_line(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "workbench: %s\n%s", cl.error.c_str(), usage_text());
    return 2;
  }
  // A plain word that is neither a command nor a display switch is a misspelt command: it
  // must not start the full screen (or fail a script as if the controller had). Words that
  // look like switches keep the display rule, which passes over those it does not know.
  for (const std::string& word : cl.rest)
    if (!word.empty() && word[0] != '/' && word[0] != '-' && !is_display_switch(word.c_str())) {
      std::fprintf(stderr,
                   "workbench: unknown command or display switch: %s\n"
                   "Commands: check, download, upload, library, terminal, ports; display switches: "
                   "/MONO, /BW, /CGA. See workbench --help.\n",
                   word.c_str());
      return 2;
    }
  if (cl.help) {
    std::fputs(usage_text(), stdout);
    std::fputs("\n", stdout);
    std::fputs(subcommands_usage(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("workbench %s\n", program_version());
    return 0;
  }
  if (cl.keys) return run_key_test();
  if (!cl.com1.empty()) serial_set_port_path(0, cl.com1.c_str());
  if (!cl.com2.empty()) serial_set_port_path(1, cl.com2.c_str());
  if (cl.demo && start_demo_controller() != 0) return 1;

  StartupOptions options;
  options.display_args = cl.rest;
  if (workbench_start(options) != 0) return 1;
  workbench_main_loop();
  return 0;
}
