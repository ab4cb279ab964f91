// `workbench terminal`: standard input to the line, the line to standard output, until
// Ctrl-] or the end of the input; with time stamps, a hex view, a session log and a line
// that is waited for when it is lost, as the full screen's terminal has them.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/terminal_line.h"
#include "link/terminal_log.h"
#include "link/terminal_text.h"
#include "platform/host/clock.h"
#include "platform/host/path_kind.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "shell/command_entry.h"
#include "shell/command_messages.h"
#include "shell/command_port.h"

namespace {

constexpr int TERMINAL_LEAVE = 0x1D;  // Ctrl-]
constexpr int64_t QUIET_US = 500000;  // the answer to a script is over after this long silent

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

struct Session {
  bool stamps = false, hex = false, reconnect = false;
  LineStarts starts;
  HexRows hex_rows;
  StampText stamp;
  SessionLog log;
  std::string log_path, log_error;  // why the log stopped, when it did
  bool lost = false, keys_told = false;
  int64_t next_try_us = 0;
};

// What came, as the views make it, to standard output.
void show(Session& s, const uint8_t* bytes, size_t n) {
  const int64_t now = terminal_wall_us();
  s.log.received(bytes, n, now);
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = bytes[i];
    if (s.hex) {
      if (s.stamps && s.hex_rows.row_begins()) std::fputs(s.stamp.at(now), stdout);
      char text[3];
      const bool row_ends = s.hex_rows.take(b, text);
      std::fwrite(text, 1, 3, stdout);
      if (row_ends) std::fputc('\n', stdout);
      continue;
    }
    if (s.starts.begins(b) && s.stamps) std::fputs(s.stamp.at(now), stdout);
    std::fputc(b, stdout);
  }
}

// Everything received so far to standard output; true when anything came.
bool show_line_bytes(Session& s) {
  bool any = false;
  uint8_t buf[4096];
  for (int32_t waiting; (waiting = xc_test(current_port)) > 0;) {
    int count = waiting < int32_t(sizeof buf) ? int(waiting) : int(sizeof buf);
    xc_uget(current_port, buf, &count);
    show(s, buf, size_t(count));
    any = any || count > 0;
  }
  return any;
}

// The user's terminal back as it was when the program is ended by a signal.
termios saved_modes;
struct sigaction former_actions[NSIG];
constexpr int RESTORED_ON[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void restore_modes(int sig) {
  tcsetattr(0, TCSANOW, &saved_modes);
  sigaction(sig, &former_actions[sig], nullptr);
  raise(sig);
}

void restore_modes_on_signals(bool on) {
  for (int sig : RESTORED_ON) {
    if (!on) {
      sigaction(sig, &former_actions[sig], nullptr);
      continue;
    }
    struct sigaction sa {};
    sa.sa_handler = restore_modes;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &former_actions[sig]);
  }
}

bool raw_tty = false;  // the user's terminal is raw: a line end needs its CR
void say(const std::string& text) {
  std::fprintf(stderr, "workbench: %s%s", text.c_str(), raw_tty ? "\r\n" : "\n");
}

// What came so far onto the log's disk. A log that refuses it (a full disk) stops, said at
// once; the session goes on, and its end is a failure, since the log lacks the rest.
void write_log(Session& s) {
  if (!s.log.is_open() || s.log.flush()) return;
  s.log_error = s.log.error();
  s.log.close();
  say("the log " + s.log_path + " stopped: " + s.log_error + "; what comes after is not in it");
}

// Everything received so far to standard output and the log; true when anything came.
bool show_and_log(Session& s) {
  const bool any = show_line_bytes(s);
  write_log(s);
  return any;
}

// The line lost (or never there): the end of the session, or with --reconnect a wait for the
// device.
bool line_gone(Session& s, bool never_there = false) {
  if (!s.reconnect) return false;
  if (s.lost) return true;
  s.lost = true;
  s.keys_told = false;
  s.next_try_us = clock_now_us() + LINE_RETRY_US;
  const std::string reason = lost_line_reason();
  if (never_there) {
    say("waiting for " + terminal_line_name() + " (Ctrl-] leaves)");
  } else {
    s.log.note("The line to the controller was lost: " + reason, terminal_wall_us());
    say("the line to the controller was lost: " + reason + "; waiting for it (Ctrl-] leaves)");
  }
  return true;
}

void try_line_again(Session& s) {
  if (!s.lost || clock_now_us() < s.next_try_us || xc_test(current_port) > 0) return;
  s.next_try_us = clock_now_us() + LINE_RETRY_US;
  if (!terminal_line_reopen()) return;
  s.lost = false;
  s.log.note("The line to the controller is back: " + terminal_line_name(), terminal_wall_us());
  say("the line is back: " + terminal_line_name());
}

bool log_file(const std::string& v) { return !v.empty(); }

int run_terminal(const CommandArgs& args) {
  Session s;
  s.stamps = args.has("--timestamps");
  s.hex = args.has("--hex");
  s.reconnect = args.has("--reconnect");
  const std::string log_path = args.value("--log");
  if (!log_path.empty()) {
    const std::string problem = path_write_problem(log_path.c_str(), path_kind(log_path.c_str()));
    if (!problem.empty()) return command_fail("cannot write the log: " + problem);
  }
  bool waiting = false;  // for a device that is not there yet
  if (!check_line()) {
    const bool no_port = last_port_check_result() == PORT_NO_UART;
    if (no_port && !s.reconnect) return 1;  // no port to talk on
    if (!no_port) std::fputs("workbench: going on without a good port check\n", stderr);
    waiting = no_port;
  }
  if (!log_path.empty()) {
    s.log_path = log_path;
    std::string error;
    if (!s.log.open(log_path.c_str(), terminal_line_name(), terminal_wall_us(), &error))
      return command_fail("cannot write the log " + log_path + ": " + error);
  }
  termios raw{};
  const bool tty = isatty(0) && tcgetattr(0, &saved_modes) == 0;
  if (tty) {
    raw = saved_modes;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    restore_modes_on_signals(true);
    tcsetattr(0, TCSANOW, &raw);
    raw_tty = true;
    std::fputs("Connected; Ctrl-] leaves.\r\n", stderr);
  }
  if (waiting) line_gone(s, true);
  TerminalInput in;
  WaitSource source;
  source.fd = 0;
  source.events = POLLIN;
  source.ready = terminal_input_ready;
  source.ctx = &in;
  const WaitId id = wait_add(source);
  bool leave = false, lost = false;
  while (!leave) {
    show_and_log(s);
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
      if (s.lost) {
        if (!s.keys_told) say("keys typed while the line is lost are not sent");
        s.keys_told = true;
        continue;
      }
      if (xc_putc(current_port, uint8_t(ch)) == 0) {
        s.log.typed(reinterpret_cast<const uint8_t*>(&ch), 1, terminal_wall_us());
      } else if (line_lost() && !line_gone(s)) {
        leave = lost = true;
        break;
      }
    }
    if (in.ended && in.bytes.empty() && !leave) {
      // The end of a script's input: the controller's answer is shown until half a second
      // passes with nothing more.
      // Shown as it comes, so that its time stamps are the times it came.
      int64_t quiet_until = clock_now_us() + QUIET_US;
      while (clock_now_us() < quiet_until && !key_waiting() && !line_lost()) {
        wait_serve(quiet_until);
        if (show_and_log(s)) quiet_until = clock_now_us() + QUIET_US;
      }
      leave = true;
    }
    while (key_waiting())
      if (read_key() == KEY_ESC) leave = true;  // Ctrl-C
    // A line that hangs up (an adapter pulled) ends the session as a failure, whether or not
    // anything was being sent, unless it is waited for.
    if (!s.lost && line_lost() && !line_gone(s)) leave = lost = true;
    try_line_again(s);
    // The echo of the last key may already be in the driver's buffer, where the wait cannot
    // see it: the wait is only for what has not come yet.
    if (!leave && keys.empty() && in.bytes.empty() && xc_test(current_port) == 0)
      wait_serve(s.lost ? s.next_try_us : -1);
  }
  show_and_log(s);  // what came before the end
  std::fflush(stdout);
  wait_remove(id);
  if (tty) {
    tcsetattr(0, TCSANOW, &saved_modes);
    raw_tty = false;
    restore_modes_on_signals(false);  // before the log gives back the actions it stood in for
    std::fputs("\n", stderr);
  }
  if (s.log.is_open()) {
    s.log.close();  // its last bytes
    if (!s.log.error().empty()) {
      s.log_error = s.log.error();
      say("the log " + s.log_path + " lacks its end: " + s.log_error);
    }
  }
  // Left while the line was still waited for: it did not come back.
  if (lost || s.lost || line_lost()) return fail_lost("");
  return s.log_error.empty() ? 0 : 1;
}

}  // namespace

const CommandEntry TERMINAL_COMMAND = {
    .name = "terminal",
    .overview = "  terminal                a line terminal on the port (Ctrl-] leaves)\n",
    .help =
        "Usage: workbench terminal [options]\n"
        "Standard input to the controller, the controller to standard output; Ctrl-]\n"
        "leaves, and so does the end of the input once the answer has fallen silent.\n"
        "A lost line ends it with status 1, unless --reconnect waits for it.\n",
    .options = {{"--timestamps", nullptr, "each received line begins with its time, hh:mm:ss.mmm"},
                {"--hex", nullptr, "each received byte as two hex digits, 16 to a line"},
                {"--log", "FILE", "a session log: received and typed lines with their times",
                 log_file, "--log wants a file name"},
                {"--reconnect", nullptr, "a lost line is waited for and taken again"}},
    .most_words = 0,
    .check_words = nullptr,
    .run = run_terminal,
};
