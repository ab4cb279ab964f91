// Launching the panel simulator: the loading text stays in view while the child runs (the
// terminal is handed over without leaving the screen), the keyboard's signals are ignored as
// system() does so that Ctrl-C in the child cannot end workbench, and a simulator that cannot
// start, or ends at once with an error, is reported in a message box.
#include "shell/simulator_launch.h"

#include <signal.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/child.h"
#include "platform/host/paths.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/settings.h"
#include "services/status_line.h"

namespace {
std::string path_override;  // a test seam: the program started in place of kt610

// What the child said on its standard error about why it stopped: its own line (the one with
// the program's name, without that prefix), else its last line. Libraries it uses may write
// lines of their own first, which say nothing to the user.
std::string child_error_line(int fd) {
  char buf[4096];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return "";
  buf[n] = 0;
  std::string own, last;
  for (char* line = buf; *line;) {
    const size_t len = std::strcspn(line, "\r\n");
    const std::string text(line, len);
    if (own.empty() && text.rfind("kt610: ", 0) == 0) own = text.substr(7);
    if (!text.empty()) last = text;
    line += len;
    while (*line == '\r' || *line == '\n') line++;
  }
  return own.empty() ? last : own;
}

// What the user is told, or "" when the simulator ran and ended normally.
std::string launch_failure(int status, int start_error, const std::string& said) {
  if (status == -1) {
    const char* why = start_error == ENOENT ? "not found" : std::strerror(start_error);
    return "Cannot start " + simulator_path() + " (" + why + ").";
  }
  if (status == 0 || status == -2) return "";  // a signal ending it was the user's doing
  // The child's words whole, on rows of their own: they say what the user has to set.
  if (!said.empty()) return "kt610 ended with this error:\n" + said;
  return "kt610 ended with error code " + std::to_string(status) + ".";
}

// Ignores SIGINT and SIGQUIT for its lifetime.
struct KeyboardSignalsIgnored {
  struct sigaction old_int {
  }, old_quit{};
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  ~KeyboardSignalsIgnored() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
  }
};
}  // namespace

std::string simulator_path() {
  return path_override.empty() ? executable_dir() + "/kt610" : path_override;
}

void simulator_set_path(const std::string& path) { path_override = path; }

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
  // What the child says on its standard error is kept for the message below; on the screen
  // it would be painted over at once.
  FILE* said = std::tmpfile();
  int status, start_error = 0;
  {
    KeyboardSignalsIgnored ignored;
    display_suspend();
    status = run_child_and_wait(simulator_path(), simulator_arguments(), env,
                                said ? fileno(said) : -1, &start_error);
    display_resume();
    // What was typed at the terminal while the panel had the session was meant for the panel
    // (or nobody): left there, a stray "q" would open Quit on the main menu.
    const int typed = terminal_input_fd();
    if (typed >= 0) tcflush(typed, TCIFLUSH);
  }
  std::string failure =
      launch_failure(status, start_error, said ? child_error_line(fileno(said)) : "");
  if (said) std::fclose(said);
  xc_entr(16);
  xct_link();
  // The file status line suits a program that cannot be started, not one that said why it
  // stopped.
  const bool not_started = status == -1;
  if (!failure.empty())
    message_box(failure.c_str(), message_lines[not_started ? MSG_CANNOT_STATUS : MSG_BOX_STATUS]);
  if (w >= 0) close_window(w);
  print_title_line();
  return 0;
}
