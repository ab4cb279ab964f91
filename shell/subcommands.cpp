// The shell's subcommands: their command line, the settings they run with, and each command.
#include "shell/subcommands.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "library/library_access.h"
#include "library/maintenance.h"
#include "library/recall_save.h"
#include "library/text_file.h"
#include "link/advanced_upload_fetch.h"
#include "link/download.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/upload.h"
#include "platform/dbase/db.h"
#include "platform/host/file_replace.h"
#include "platform/host/path_kind.h"
#include "platform/host/paths.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/cp437.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/settings.h"
#include "shell/command_messages.h"
#include "shell/library_command.h"
#include "shell/program_input.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int TERMINAL_LEAVE = 0x1D;  // Ctrl-]
constexpr const char* KEPT_NOTHING_SHELL = "Nothing arrived.";

const char* const USAGE =
    "Usage: workbench COMMAND [options]\n"
    "\n"
    "Commands for scripts (no full screen; data on standard output, messages on standard\n"
    "error; exit 0 done, 1 the controller or a file failed, 2 a wrong command line):\n"
    "  check                   the port check of the Set-Up screen\n"
    "  download FILE|-         send a program text file as F3 sends the editor's text\n"
    "  upload [COMMAND]        the plain upload (default: 1LIST at the address)\n"
    "    -o FILE               write the text to FILE instead of standard output\n"
    "    --directory           the sequence directory (730, VT and WT)\n"
    "    --sequence N          sequence N, under its XE / XD header\n"
    "    --all-sequences       every sequence in the directory\n"
    "    --variables           the variables (30 with VT, else 50)\n"
    "  terminal                a line terminal on the port (Ctrl-] leaves)\n"
    "  library list            the programs of the working folder's library\n"
    "  library show NAME       a program's text\n"
    "  library save NAME FILE  store a program text file as NAME (--replace: over one)\n"
    "  library delete NAME     remove a program\n"
    "  library check           report damage (--repair: make a sound library of it)\n"
    "  library pack            remove deleted programs for good, as Quit does\n"
    "    --wait SECONDS        how long to wait while another run uses it (default 10)\n"
    "\n"
    "Options of every command (they override SETUP.DBF of the working folder):\n"
    "  --com1 PATH, --com2 PATH   the devices of COM1 and COM2\n"
    "  --port 1|2                 the port to use\n"
    "  --baud N                   300, 1200, 2400, 4800, 9600, 19200 or 38400\n"
    "  --address N                the device address, 1-16\n"
    "  --product NAME             qv, 730, tandem, vt, wt or other\n"
    "  --help                     this text\n"
    "Ctrl-C stops a transfer the way Esc does in the editor.\n";

const char* const SETTINGS_OPTIONS =
    "Options (they override SETUP.DBF of the working folder):\n"
    "  --com1 PATH, --com2 PATH   the devices of COM1 and COM2\n"
    "  --port 1|2  --baud N  --address N  --product qv|730|tandem|vt|wt|other\n";

// Each command's own --help.
const char* command_help(const std::string& command) {
  if (command == "check")
    return "Usage: workbench check [options]\n"
           "The port check of the Set-Up screen: two blanks out, their echo back.\n"
           "Says \"RS232c Port Checks Out Fine\" (exit 0) or the failure and its reason (1).\n";
  if (command == "download")
    return "Usage: workbench download FILE|- [options]\n"
           "Sends a program text file (- : standard input) as F3 sends the editor's text:\n"
           "line ends as CR, comments left out, pauses after XE, XT and XD, a final CR.\n"
           "Ctrl-C stops it at the end of a line (exit 1).\n";
  if (command == "upload")
    return "Usage: workbench upload [COMMAND] [-o FILE] [options]\n"
           "       workbench upload --directory | --sequence N | --all-sequences | --variables\n"
           "The plain upload sends COMMAND (default: MSG.DBF's upload command, its leading\n"
           "number the device address: 5LIST with --address 5) and writes what comes back\n"
           "as a program text file. The others are the advanced upload of 730, VT and WT\n"
           "(--product): the directory as \"number size\" lines, or sequences under their\n"
           "XE / XD headers and variables as VARk=value lines. A controller without\n"
           "sequences gives an empty directory and no sequences (exit 0).\n";
  if (command == "terminal")
    return "Usage: workbench terminal [options]\n"
           "Standard input to the controller, the controller to standard output; Ctrl-]\n"
           "leaves, and so does the end of the input once the answer has fallen silent.\n";
  return LIBRARY_COMMAND_HELP;
}

struct Options {
  std::string command;  // check, download, upload, terminal
  std::vector<std::string> words;
  std::string output;  // -o
  bool directory = false, all_sequences = false, variables = false;
  std::string sequence;
  bool help = false;
  LibraryCommand library;
};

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

int fail(const char* what, const char* why = nullptr) { return command_fail(what, why); }

int usage_error(const std::string& what) {
  std::fprintf(stderr, "workbench: %s\nTry 'workbench --help'.\n", what.c_str());
  return EXIT_USAGE;
}

bool parse_int(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || errno || v < low || v > high) return false;
  *out = v;
  return true;
}

std::string parse(int argc, char** argv, Options* o) {
  o->command = argv[1];
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    long n = 0;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--com1" || a == "--com2") {
      if (!(v = value())) return a + " wants a device path";
      serial_set_port_path(a == "--com1" ? 0 : 1, v);
    } else if (a == "--port") {
      if (!(v = value()) || !parse_int(v, 1, 2, &n)) return "--port wants 1 or 2";
      settings.com_port = int(n) - 1;
    } else if (a == "--baud") {
      static const long rates[7] = {300, 1200, 2400, 4800, 9600, 19200, 38400};
      int index = -1;
      if ((v = value()) && parse_int(v, 1, 1000000, &n))
        for (int k = 0; k < 7; k++)
          if (rates[k] == n) index = k;
      if (index < 0) return "--baud wants 300, 1200, 2400, 4800, 9600, 19200 or 38400";
      settings.baud_rate = index;
    } else if (a == "--address") {
      if (!(v = value()) || !parse_int(v, 1, 16, &n)) return "--address wants a number 1-16";
      settings.address = int(n) - 1;
    } else if (a == "--product") {
      static const char* const names[6] = {"qv", "730", "tandem", "vt", "wt", "other"};
      int index = -1;
      if ((v = value()))
        for (int k = 0; k < 6; k++)
          if (!strcasecmp(v, names[k])) index = k;
      if (index < 0) return "--product wants qv, 730, tandem, vt, wt or other";
      for (int& flag : settings.product_flags) flag = 0;
      settings.product_flags[index] = 1;
    } else if (o->command == "upload" && a == "-o") {
      if (!(v = value()) || !*v) return "-o wants a file name (or - for standard output)";
      o->output = v;
    } else if (o->command == "upload" && a == "--directory") {
      o->directory = true;
    } else if (o->command == "upload" && a == "--all-sequences") {
      o->all_sequences = true;
    } else if (o->command == "upload" && a == "--variables") {
      o->variables = true;
    } else if (o->command == "upload" && a == "--sequence") {
      if (!(v = value()) || !parse_int(v, 0, 99999, &n)) return "--sequence wants a number";
      o->sequence = std::to_string(n);
    } else if (o->command == "library" && a == "--replace") {
      o->library.replace = true;
    } else if (o->command == "library" && a == "--repair") {
      o->library.repair = true;
    } else if (o->command == "library" && a == "--wait") {
      if (!(v = value()) || !parse_int(v, 0, 86400, &n)) return "--wait wants a number of seconds";
      o->library.wait_ms = int(n) * 1000;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      o->words.push_back(a);
    }
  }
  if (o->command == "library" && !o->help)
    return library_command_words(o->words.data(), o->words.size(), &o->library);
  const size_t most = o->command == "download" || o->command == "upload" ? 1 : 0;
  if (o->words.size() > most) return "too many arguments for " + o->command;
  if (o->command == "download" && o->words.empty() && !o->help)
    return "download wants a file name (or - for standard input)";
  return "";
}

bool progress_shown() { return isatty(2) == 1; }

void show_bytes(long n) {
  if (progress_shown()) std::fprintf(stderr, "\r%7ld bytes received", n);
}

void end_progress() {
  if (progress_shown()) std::fputs("\n", stderr);
}

// A lost line, in the words the screens use, then what was kept; exit 1.
int fail_lost(const std::string& kept) {
  fail(("the line to the controller was lost: " + lost_line_reason()).c_str());
  if (!kept.empty()) std::fprintf(stderr, "workbench: %s\n", kept.c_str());
  return EXIT_FAILED;
}

// The port check; false (with the reason said) when the controller did not answer. Each
// failure starts with what is wrong and names the device; the advice follows in brackets.
bool check_line() {
  const PortCheckResult r = port_check_line();
  if (r == PORT_OK) return true;
  if (port_check_lost_line()) {
    fail_lost("");
  } else if (r == PORT_NO_UART) {
    fail(xc_last_error());  // missing, busy, no permission: the driver's words name the device
  } else {
    std::string what = message_lines[MSG_PORT_NO_UART + (r - 1)];
    while (!what.empty() && (what.back() == ' ' || what.back() == '.')) what.pop_back();
    if (what.empty())
      what = r == PORT_SHORT_REPLY ? "The controller does not answer"
                                   : "The controller's reply is garbled";
    char device[MESSAGE_WIDTH * 2];
    std::snprintf(device, sizeof device, " on COM%d (%s)", current_port + 1,
                  serial_port_path(current_port));
    fail((what + device).c_str(), r == PORT_SHORT_REPLY
                                      ? "check the cable, the baud rate and the device address"
                                      : "check the baud rate, data bits, parity and stop bits");
  }
  return false;
}

EditBuffer* new_text() {
  EditBuffer* eb = edit_buffer_new(editor_capacity);
  if (eb) eb->window_area.width = editor_line_width;
  return eb;
}

// A -o path that names no file to write (a folder, a device, a link to nothing, one too long
// for the system): the reason, not the writer's errno; 0 when it may be written. Asked before
// the controller is, and again before the write.
int refuse_output(const Options& o) {
  if (o.output.empty() || o.output == "-") return 0;
  const std::string problem = path_kind_problem(o.output.c_str(), path_kind(o.output.c_str()));
  return problem.empty() ? 0 : fail(("cannot write " + o.output).c_str(), problem.c_str());
}

// The text in the program text file format, to standard output or the -o file.
int write_text(const EditBuffer* eb, const Options& o) {
  const std::string bytes = text_file_bytes(eb->text, eb->length);
  if (o.output.empty() || o.output == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout))
      return fail("cannot write the standard output", std::strerror(errno));
    return 0;
  }
  if (const int refused = refuse_output(o)) return refused;
  std::string why;
  if (replace_file_contents(o.output.c_str(), bytes.data(), bytes.size(), &why) != 0)
    return fail(("cannot write " + o.output).c_str(), why.c_str());
  return 0;
}

int run_check() {
  if (!check_line()) return EXIT_FAILED;
  std::puts("RS232c Port Checks Out Fine");
  return 0;
}

void show_download(long sent, int percent) {
  if (!progress_shown()) return;
  char bar[41];
  for (int i = 0; i < 40; i++) bar[i] = i < percent * 40 / 100 ? '#' : '.';
  bar[40] = 0;
  std::fprintf(stderr, "\r[%s] %3d%% %7ld bytes sent", bar, percent, sent);
}

int run_download(const Options& o) {
  const std::string& name = o.words[0];
  // Into a text as the editor holds it, so the bytes sent are those F3 sends.
  std::string text;
  size_t replaced = 0;
  if (const int failed = read_program_file(name, &text, &replaced)) return failed;
  // A "?" in place of a byte would reach the controller inside a command the file does not
  // hold: such a file is not sent from a script (the editor shows the marks before F3).
  if (replaced > 0) return fail((name + ": not sent, since it is not the file given").c_str());
  EditBuffer* eb = new_text();
  if (!eb) return fail("out of memory");
  for (char ch : text)
    if (edit_buffer_append(eb, uint8_t(ch)) == EDIT_BUFFER_FULL) {
      edit_buffer_free(eb);
      return fail((name + ": larger than the editor holds").c_str());
    }
  if (!check_line()) {
    edit_buffer_free(eb);
    return EXIT_FAILED;
  }
  std::vector<uint8_t> work(size_t(editor_capacity) + 1);
  const size_t length = download_prepare(eb, work.data(), work.size());
  const DownloadResult r = download_send(work.data(), length, show_download, nullptr);
  end_progress();
  edit_buffer_free(eb);
  if (r.line_failed) return fail_lost(kept_lines(r.lines_sent, r.lines));
  if (r.stopped) {
    std::fprintf(stderr,
                 "workbench: stopped at the end of a line: the controller holds %ld of %ld "
                 "lines\n",
                 r.lines_sent, r.lines);
    return EXIT_FAILED;
  }
  return 0;
}

bool advanced_product() {
  return settings.product_flags[PRODUCT_730] == 1 || settings.product_flags[PRODUCT_VT] == 1 ||
         settings.product_flags[PRODUCT_WT] == 1;
}

int run_plain_upload(const Options& o) {
  char command[UPLOAD_COMMAND_LENGTH + 1];
  std::snprintf(command, sizeof command, "%.40s",
                o.words.empty() ? upload_command().c_str() : o.words[0].c_str());
  trim_trailing_blanks(command);
  if (const int refused = refuse_output(o)) return refused;
  if (!check_line()) return EXIT_FAILED;
  EditBuffer* eb = new_text();
  if (!eb) return fail("out of memory");
  if (!upload_send_command(command)) {
    edit_buffer_free(eb);
    return fail_lost(KEPT_NOTHING_SHELL);
  }
  const UploadResult r = upload_receive(eb, show_bytes);
  end_progress();
  int status = 0;
  if (!r.replied) {
    status = r.lost      ? fail_lost(KEPT_NOTHING_SHELL)
             : r.stopped ? fail("stopped; nothing arrived")
                         : fail("no reply from the controller");
  } else {
    if (r.full && !r.lost) std::fputs("workbench: the text is full; what fitted is kept\n", stderr);
    if (r.stopped) std::fputs("workbench: stopped; what arrived is kept\n", stderr);
    status = write_text(eb, o);
    if (r.lost) status = fail_lost(kept_bytes(eb->length));
    if (status == 0 && (r.full || r.stopped)) status = EXIT_FAILED;
  }
  edit_buffer_free(eb);
  return status;
}

int run_advanced_upload(const Options& o) {
  if (!advanced_product())
    return usage_error("the directory, sequences and variables need --product 730, vt or wt");
  if (const int refused = refuse_output(o)) return refused;
  if (!check_line()) return EXIT_FAILED;
  static DirectoryReader directory;
  const bool needs_directory = o.directory || o.all_sequences || !o.sequence.empty();
  if (needs_directory) {
    send_directory_request();
    bool aborted = false;
    const DirectoryState s = read_directory(directory, &aborted);
    if (line_lost()) return fail_lost(KEPT_NOTHING_SHELL);
    if (aborted) return fail("stopped");
    if (s == DirectoryState::incorrect)
      return fail("no directory: a wrong device address, or a product without sequences");
    // No sequences is an answer, not a failure: the directory is empty, and so is every
    // sequence of it; a sequence asked for by number is not there.
    if (s == DirectoryState::no_sequences) std::fputs("workbench: no sequences defined\n", stderr);
    if (directory.entries_dropped) std::fputs("workbench: only the first 100 are listed\n", stderr);
    if (directory.cut) std::fputs("workbench: a directory line was cut\n", stderr);
  }
  if (o.directory) {
    for (int i = 0; i < directory.count; i++)
      std::printf("%s %ld\n", directory_number_digits(directory.entries[i]),
                  std::strtol(directory.entries[i].size, nullptr, 10));
    return 0;
  }
  FetchPlan plan;
  plan.directory = &directory;
  plan.variables = o.variables;
  if (o.all_sequences) plan.sequence = FETCH_ALL_SEQUENCES;
  if (!o.sequence.empty()) {
    plan.sequence = -3;
    for (int i = 0; i < directory.count; i++)
      if (o.sequence == directory_number_digits(directory.entries[i])) plan.sequence = i;
    if (plan.sequence < 0) return fail(("no sequence " + o.sequence + " in the directory").c_str());
  }
  EditBuffer* eb = new_text();
  if (!eb) return fail("out of memory");
  if (plan.sequence == FETCH_ALL_SEQUENCES && directory.count == 0 && !plan.variables) {
    const int status = write_text(eb, o);  // the empty text of an empty controller
    edit_buffer_free(eb);
    return status;
  }
  const FetchResult r = fetch_into(eb, plan, show_bytes);
  end_progress();
  int status = 0;
  if (!r.text_replaced) {
    status = r.end == FetchEnd::lost      ? fail_lost(KEPT_NOTHING_SHELL)
             : r.end == FetchEnd::aborted ? fail("stopped")
                                          : fail("no reply from the controller");
  } else if (r.end == FetchEnd::lost) {
    write_text(eb, o);  // what arrived, then the failure
    status = fail_lost(kept_bytes(r.count));
  } else {
    if (r.end == FetchEnd::full)
      std::fputs("workbench: the text is full; what fitted is kept\n", stderr);
    if (r.end == FetchEnd::aborted)
      std::fputs("workbench: stopped; what arrived is kept\n", stderr);
    if (r.cut_short == 1)
      std::fprintf(stderr, "workbench: %s was cut short; what arrived is kept\n", r.first_cut);
    else if (r.cut_short > 1)
      std::fprintf(stderr, "workbench: %s and %d more were cut short; what arrived is kept\n",
                   r.first_cut, r.cut_short - 1);
    status = write_text(eb, o);
    if (status == 0 && (r.end != FetchEnd::done || r.cut_short > 0)) status = EXIT_FAILED;
  }
  edit_buffer_free(eb);
  return status;
}

// The terminal: standard input to the line, the line to standard output, until Ctrl-] or the
// end of the input. Standard input has one reader, a source of the program's wait, so a key is
// taken the moment it is typed, also while a byte before it is still on its way out.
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

int run_terminal() {
  if (!check_line()) {
    if (last_port_check_result() == PORT_NO_UART) return EXIT_FAILED;  // no port to talk on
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

const char* subcommands_usage() { return USAGE; }

bool is_subcommand(const char* word) {
  static const char* const names[] = {"check", "download", "upload", "terminal", "library"};
  for (const char* n : names)
    if (word && !std::strcmp(word, n)) return true;
  return false;
}

int run_subcommand(int argc, char** argv) {
  xc_entr(16);
  xct_link();
  textui_start();  // the cell screen in memory: the status lines the link writes go nowhere
  load_message_lines(find_data_file("MSG.DBF").c_str());
  read_settings_file("SETUP.DBF");
  Options o;
  const std::string error = parse(argc, argv, &o);
  if (!error.empty()) return usage_error(error);
  if (o.help) {
    std::fputs(command_help(o.command), stdout);
    std::fputs(SETTINGS_OPTIONS, stdout);
    return 0;
  }
  compute_derived_values();
  keyboard_set_starve_handler(report_screen);  // nobody types here; Ctrl-C arrives as Esc
  catch_interrupt();
  // A reader that has what it wanted (`| head`) closes the pipe: that ends the output, not
  // the program by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  int status = 0;
  if (o.command == "check")
    status = run_check();
  else if (o.command == "download")
    status = run_download(o);
  else if (o.command == "terminal")
    status = run_terminal();
  else if (o.command == "library")
    status = run_library_command(o.library);
  else if (o.directory || o.all_sequences || o.variables || !o.sequence.empty())
    status = run_advanced_upload(o);
  else
    status = run_plain_upload(o);
  xc_exit();
  // Output that never reached its file (a full disk under `> backup.txt`) is a failure, for
  // every command: a script must not take a cut or empty file for a good one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    if (status == 0 && error != EPIPE)
      status = fail("cannot write the standard output", std::strerror(error));
  }
  return status;
}
