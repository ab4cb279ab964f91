// The shell's subcommands: the table of their entries, the options every one of them takes,
// the command line checked against the entry, and the run.
#include "shell/subcommands.h"

#include <signal.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/paths.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/messages.h"
#include "services/settings.h"
#include "shell/command_entry.h"
#include "shell/command_messages.h"

namespace {

const CommandEntry* const COMMANDS[] = {&CHECK_COMMAND,  &DOWNLOAD_COMMAND, &UPLOAD_COMMAND,
                                        &VERIFY_COMMAND, &TERMINAL_COMMAND, &PORTS_COMMAND,
                                        &LIBRARY_COMMAND};

const CommandEntry* entry_named(const char* word) {
  for (const CommandEntry* e : COMMANDS)
    if (word && !std::strcmp(word, e->name)) return e;
  return nullptr;
}

const char* const USAGE_HEAD =
    "Usage: workbench COMMAND [options]\n"
    "\n"
    "Commands for scripts (no full screen; data on standard output, messages on standard\n"
    "error; exit 0 done, 1 the controller or a file failed, 2 a wrong command line):\n";

const char* const USAGE_TAIL =
    "\n"
    "Options of every command (they override SETUP.DBF of the working folder):\n"
    "  --com1 PATH, --com2 PATH   COM1 and COM2: a device, socket://HOST:PORT or\n"
    "                             rfc2217://HOST:PORT\n"
    "  --port 1|2                 the port to use\n"
    "  --baud N                   300, 1200, 2400, 4800, 9600, 19200 or 38400\n"
    "  --data-bits 7|8  --parity none|odd|even  --stop-bits 1|2\n"
    "  --address N                the device address, 1-16\n"
    "  --product NAME             qv, 730, tandem, vt, wt or other\n"
    "  --help                     this text\n"
    "Ctrl-C stops a transfer the way Esc does in the editor.\n";

const char* const SETTINGS_OPTIONS =
    "Options (they override SETUP.DBF of the working folder):\n"
    "  --com1 PATH, --com2 PATH   COM1 and COM2: a device, socket://HOST:PORT or\n"
    "                             rfc2217://HOST:PORT\n"
    "  --port 1|2  --baud N  --data-bits 7|8  --parity none|odd|even  --stop-bits 1|2\n"
    "  --address N  --product qv|730|tandem|vt|wt|other\n";

// The overview: each command's lines, then the options it lists, in the table's order.
std::string usage_text() {
  std::string text = USAGE_HEAD;
  for (const CommandEntry* e : COMMANDS) {
    text += e->overview;
    for (const CommandOption& o : e->options) {
      if (!o.help) continue;
      const std::string form =
          std::string(o.name) + (o.value_name ? std::string(" ") + o.value_name : "");
      char line[160];
      std::snprintf(line, sizeof line, "    %-22s%s\n", form.c_str(), o.help);
      text += line;
    }
  }
  return text + USAGE_TAIL;
}

// A command's --help: its text, the options of its own (those the overview lists under it),
// then the options of every command.
std::string command_help_text(const CommandEntry& e) {
  std::string text = e.help;
  std::string own;
  for (const CommandOption& o : e.options) {
    if (!o.help) continue;
    const std::string form =
        std::string(o.name) + (o.value_name ? std::string(" ") + o.value_name : "");
    char line[160];
    std::snprintf(line, sizeof line, "  %-20s%s\n", form.c_str(), o.help);
    own += line;
  }
  if (!own.empty()) text += "Its own options:\n" + own;
  return text + SETTINGS_OPTIONS;
}

volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

// Ctrl-C becomes the Esc key that the link's loops already look for.
void interrupt_service(void*) {
  if (!interrupted) return;
  interrupted = 0;
  push_key(KEY_ESC);
}
bool interrupt_pending(void*) { return interrupted != 0; }

void catch_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  WaitSource source;
  source.service = interrupt_service;
  source.pending = interrupt_pending;
  wait_add(source);
}

// An option every command takes: it goes into the settings for the run. "" or the complaint;
// *taken false when the word is no such option.
std::string common_option(const std::string& a, const char* v, bool* taken, bool* used_value) {
  *taken = true;
  *used_value = true;
  long n = 0;
  if (a == "--com1" || a == "--com2") {
    if (!v) return a + " wants a device path or a port URL";
    const std::string problem = serial_port_path_problem(v);
    if (!problem.empty()) return a + " " + v + ": " + problem;
    serial_set_port_path(a == "--com1" ? 0 : 1, v);
  } else if (a == "--port") {
    if (!v || !command_number(v, 1, 2, &n)) return "--port wants 1 or 2";
    settings.com_port = int(n) - 1;
  } else if (a == "--baud") {
    static const long rates[7] = {300, 1200, 2400, 4800, 9600, 19200, 38400};
    int index = -1;
    if (v && command_number(v, 1, 1000000, &n))
      for (int k = 0; k < 7; k++)
        if (rates[k] == n) index = k;
    if (index < 0) return "--baud wants 300, 1200, 2400, 4800, 9600, 19200 or 38400";
    settings.baud_rate = index;
  } else if (a == "--data-bits") {
    if (!v || !command_number(v, 7, 8, &n)) return "--data-bits wants 7 or 8";
    settings.data_bits = int(n) - 7;
  } else if (a == "--parity") {
    static const char* const names[3] = {"none", "odd", "even"};
    int index = -1;
    if (v)
      for (int k = 0; k < 3; k++)
        if (!strcasecmp(v, names[k])) index = k;
    if (index < 0) return "--parity wants none, odd or even";
    settings.parity = index;
  } else if (a == "--stop-bits") {
    if (!v || !command_number(v, 1, 2, &n)) return "--stop-bits wants 1 or 2";
    settings.stop_bits = int(n) - 1;
  } else if (a == "--address") {
    if (!v || !command_number(v, 1, 16, &n)) return "--address wants a number 1-16";
    settings.address = int(n) - 1;
  } else if (a == "--product") {
    static const char* const names[6] = {"qv", "730", "tandem", "vt", "wt", "other"};
    int index = -1;
    if (v)
      for (int k = 0; k < 6; k++)
        if (!strcasecmp(v, names[k])) index = k;
    if (index < 0) return "--product wants qv, 730, tandem, vt, wt or other";
    for (int& flag : settings.product_flags) flag = 0;
    settings.product_flags[index] = 1;
  } else {
    *taken = false;
    *used_value = false;
  }
  return "";
}

// The command line against the entry: its options, the options of every command, its words.
// "" or the complaint.
std::string parse(const CommandEntry& e, int argc, char** argv, CommandArgs* args, bool* help) {
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--help" || a == "-h") {
      *help = true;
      continue;
    }
    bool taken = false, used_value = false;
    const std::string complaint = common_option(a, next, &taken, &used_value);
    if (!complaint.empty()) return complaint;
    if (taken) {
      if (used_value) i++;
      continue;
    }
    const CommandOption* option = nullptr;
    for (const CommandOption& o : e.options)
      if (a == o.name) option = &o;
    if (option) {
      std::string value;
      if (option->value_name) {
        if (!next || (option->valid && !option->valid(next))) return option->wants;
        value = next;
        i++;
      }
      args->options[option->name] = value;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      args->words.push_back(a);
    }
  }
  if (*help) return "";
  if (e.check_words) {
    const std::string complaint = e.check_words(*args);
    if (!complaint.empty()) return complaint;
  }
  if (args->words.size() > e.most_words) return std::string("too many arguments for ") + e.name;
  return "";
}

// A screen of the link or the library waits for a key: what it shows goes to standard error,
// and Esc answers it (a question is answered No).
void report_screen() {
  for (int row = 0; row < SCREEN_ROWS; row++) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; col++) {
      const uint8_t ch = screen_cell(row, col).ch;
      // Frame and shadow characters are no part of what is said.
      text.push_back(ch >= 0x20 && ch < 0x7F ? char(ch) : ' ');
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    text = without_key_request(text);
    if (!text.empty()) std::fprintf(stderr, "workbench: %s\n", text.c_str());
  }
  keyboard_type(KEY_ESC);
}

}  // namespace

bool command_number(const std::string& text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || errno || v < low || v > high) return false;
  *out = v;
  return true;
}

const char* subcommands_usage() {
  static const std::string text = usage_text();
  return text.c_str();
}

bool is_subcommand(const char* word) { return entry_named(word) != nullptr; }

int run_subcommand(int argc, char** argv) {
  const CommandEntry* e = entry_named(argv[1]);
  if (!e) return command_usage_error(std::string("no command ") + argv[1]);
  xc_entr(16);
  xct_link();
  textui_start();  // the cell screen in memory: the status lines the link writes go nowhere
  load_message_lines(find_data_file("MSG.DBF").c_str());
  read_settings_file("SETUP.DBF");
  CommandArgs args;
  bool help = false;
  const std::string error = parse(*e, argc, argv, &args, &help);
  if (!error.empty()) return command_usage_error(error);
  if (help) {
    std::fputs(command_help_text(*e).c_str(), stdout);
    return 0;
  }
  compute_derived_values();
  keyboard_set_starve_handler(report_screen);  // nobody types here; Ctrl-C arrives as Esc
  catch_interrupt();
  // A reader that has what it wanted (`| head`) closes the pipe: that ends the output, not
  // the program by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  int status = e->run(args);
  xc_exit();
  // Output that never reached its file (a full disk under `> backup.txt`) is a failure, for
  // every command: a script must not take a cut or empty file for a good one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    if (status == 0 && error != EPIPE)
      status = command_fail("cannot write the standard output", std::strerror(error));
  }
  return status;
}
