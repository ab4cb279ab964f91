// `workbench terminal`: standard input to the line, the line to standard output, until
// Ctrl-] or the end of the input.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "link/line_lost.h"
#include "link/port_check.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "shell/command_entry.h"
#include "shell/command_port.h"

namespace {

constexpr int TERMINAL_LEAVE = 0x1D;  // Ctrl-]

// Standard input has one reader, a source of the program's wait, so a key is taken the moment
// it is typed, also while a byte before it is still on its way out.
struct TerminalInput {
  std::string bytes;
  bool ended = false;
};

void terminal_input_ready(void* ctx, short) {
  TerminalInput* in = static_cast<TerminalInput*>(ctx);
  char buf[256];
  ssize_t n = ::read(0, buf, sizeof buf);
  if (n > 0)
    in->bytes.append(buf, size_t(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    in->ended = true;
}

// Everything received so far to standard output; true when anything came.
bool show_line_bytes() {
  bool any = false;
  while (xc_test(current_port) > 0) {
    const int b = xc_getc(current_port);
    if (b >= 0) std::fputc(b, stdout);
    any = true;
  }
  return any;
}

int run_terminal(const CommandArgs&) {
  if (!check_line()) {
    if (last_port_check_result() == PORT_NO_UART) return 1;  // no port to talk on
    std::fputs("workbench: going on without a good port check\n", stderr);
  }
  termios saved{};
  const bool tty = isatty(0) && tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &raw);
    std::fputs("Connected; Ctrl-] leaves.\r\n", stderr);
  }
  TerminalInput in;
  WaitSource source;
  source.fd = 0;
  source.events = POLLIN;
  source.ready = terminal_input_ready;
  source.ctx = &in;
  const int id = wait_add(source);
  bool leave = false, lost = false;
  while (!leave) {
    show_line_bytes();
    // The output closed (the reader ended, a disk full): the session has nowhere to show.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) leave = true;
    // Keys that come while these go out are added to in.bytes: they are sent on the next pass.
    std::string keys;
    keys.swap(in.bytes);
    for (char ch : keys) {
      if (uint8_t(ch) == TERMINAL_LEAVE) {
        leave = true;
        break;
      }
      if (xc_putc(current_port, uint8_t(ch)) != 0 && line_lost()) {
        leave = lost = true;
        break;
      }
    }
    if (in.ended && in.bytes.empty() && !leave) {
      // The end of a script's input: the controller's answer is shown until half a second
      // passes with nothing more.
      bool more = true;
      while (more && !key_waiting() && !line_lost()) {
        xct_pend(9);
        more = show_line_bytes();
      }
      leave = true;
    }
    while (key_waiting())
      if (read_key() == KEY_ESC) leave = true;  // Ctrl-C
    // A line that hangs up (an adapter pulled) ends the session as a failure, whether or not
    // anything was being sent.
    if (line_lost()) leave = lost = true;
    // The echo of the last key may already be in the driver's buffer, where the wait cannot
    // see it: the wait is only for what has not come yet.
    if (!leave && keys.empty() && in.bytes.empty() && xc_test(current_port) == 0) wait_serve(-1);
  }
  show_line_bytes();  // what came before the end
  std::fflush(stdout);
  wait_remove(id);
  if (tty) {
    tcsetattr(0, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  if (lost) return fail_lost("");
  return 0;
}

}  // namespace

const CommandEntry TERMINAL_COMMAND = {
    .name = "terminal",
    .overview = "  terminal                a line terminal on the port (Ctrl-] leaves)\n",
    .help =
        "Usage: workbench terminal [options]\n"
        "Standard input to the controller, the controller to standard output; Ctrl-]\n"
        "leaves, and so does the end of the input once the answer has fallen silent.\n",
    .options = {},
    .most_words = 0,
    .check_words = nullptr,
    .run = run_terminal,
};
