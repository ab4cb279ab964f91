// The ncursesw terminal backend. ncurses only draws here: input is read raw from the
// descriptor and decoded by the key decoder. A copy of the cells last shown decides what to
// write; a resize (SIGWINCH, through a self-pipe in the program's one wait) repaints from it.
// Signal handlers restore the terminal with bytes prepared at open time, because nothing in
// ncurses may be called from a handler.
#include "platform/textui/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/wait.h"
#include "platform/textui/cp437.h"

namespace {

struct Terminal {
  bool open = false;
  bool suspended = false;
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int in_fd = -1, out_fd = -1;
  termios saved{};            // as we found it
  termios program{};          // ours: raw, reads never block
  Cell last[SCREEN_CELLS]{};  // what the terminal shows (when valid) or was last given
  bool valid = false;
  bool have_cells = false;
  int cursor_row = 0, cursor_col = 0, cursor_shape = 1;
  int shape_shown = -1;
  int colours = 0;   // 16, 8 (bright foreground as bold) or 0
  bool dim = false;  // dark grey on black is drawn as dim white when there is no pair for it
  bool message_shown = false;
  std::string shape_seq[3];  // DECSCUSR for underline and block, when the terminal has it
  std::string shape_reset;
  int wake[2] = {-1, -1};
  int wait_id = -1;
};

Terminal ts;

// For the signal handlers: plain data only.
constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction old_actions[NSIG];
struct sigaction old_winch;
bool handlers_installed = false;
volatile sig_atomic_t restore_armed = 0;
volatile sig_atomic_t resize_pending = 0;
char reset_bytes[512];
size_t reset_length = 0;
termios signal_termios;
int signal_in_fd = -1, signal_out_fd = -1;
int signal_wake_fd = -1;

void restore_from_handler() {
  if (!restore_armed) return;
  restore_armed = 0;
  size_t done = 0;
  while (done < reset_length) {
    ssize_t w = write(signal_out_fd, reset_bytes + done, reset_length - done);
    if (w <= 0) break;
    done += size_t(w);
  }
  tcsetattr(signal_in_fd, TCSANOW, &signal_termios);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  restore_from_handler();
  sigaction(sig, &old_actions[sig], nullptr);
  bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info &&
               info->si_code > 0;
  // A fault recurs when the handler returns and then meets the former action with its own
  // details intact; a sent signal is raised again.
  if (!fault) raise(sig);
  errno = saved_errno;
}

void on_winch(int) {
  int saved_errno = errno;
  resize_pending = 1;
  if (signal_wake_fd >= 0) {
    ssize_t ignored = write(signal_wake_fd, "w", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void install_handlers() {
  if (handlers_installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int sig : FATAL_SIGNALS) sigaction(sig, &sa, &old_actions[sig]);
  struct sigaction wa {};
  wa.sa_handler = on_winch;
  wa.sa_flags = SA_RESTART;
  sigemptyset(&wa.sa_mask);
  sigaction(SIGWINCH, &wa, &old_winch);
  handlers_installed = true;
}

void remove_handlers() {
  if (!handlers_installed) return;
  for (int sig : FATAL_SIGNALS) sigaction(sig, &old_actions[sig], nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  handlers_installed = false;
}

bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
}

// Only LC_CTYPE: the other categories would change how numbers are printed and parsed.
bool ensure_utf8_locale(std::string* error) {
  std::setlocale(LC_CTYPE, "");
  if (codeset_is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8()) return true;
  std::setlocale(LC_CTYPE, "C");
  if (error)
    *error =
        "No UTF-8 locale is available, so the frames and symbols of the screen cannot be "
        "shown. Install a UTF-8 locale (C.UTF-8) or set LANG to one.";
  return false;
}

// A terminfo string without its padding marks ("$<5>"), or "" when the terminal lacks it.
std::string capability(const char* name) {
  char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<char*>(-1)) return "";
  std::string out;
  for (const char* p = s; *p; p++) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Bracketed paste: the terminal marks pasted text, so that a paste can go in as one piece.
// Terminals without it ignore the mode.
constexpr const char* PASTE_MODE_ON = "\033[?2004h";
constexpr const char* PASTE_MODE_OFF = "\033[?2004l";

void prepare_reset_bytes() {
  std::string r = capability("sgr0") + capability("cnorm") + ts.shape_reset + PASTE_MODE_OFF;
  std::string rmcup = capability("rmcup");
  if (!rmcup.empty()) {
    r += rmcup;
  } else {
    std::string cup = capability("cup");
    if (!cup.empty()) {
      char* moved = tiparm(cup.c_str(), LINES - 1, 0);
      if (moved) r += moved;
    }
    r += "\r\n";
  }
  reset_length = r.size() < sizeof reset_bytes ? r.size() : sizeof reset_bytes;
  std::memcpy(reset_bytes, r.data(), reset_length);
}

// DOS colour order (blue first) to curses colours.
constexpr short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void setup_colours() {
  ts.colours = 0;
  const char* no_colour = std::getenv("NO_COLOR");
  if (!has_colors() || (no_colour && *no_colour)) return;
  start_color();
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    ts.colours = 16;
    for (int bg = 0; bg < 8; bg++)
      for (int fg = 0; fg < 16; fg++)
        if (bg || fg)
          init_pair(short(bg * 16 + fg),
                    short(fg < 8 ? CURSES_COLOUR[fg] : 8 + CURSES_COLOUR[fg - 8]),
                    CURSES_COLOUR[bg]);
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    ts.colours = 8;
    for (int bg = 0; bg < 8; bg++)
      for (int fg = 0; fg < 8; fg++)
        if (bg || fg) init_pair(short(bg * 8 + fg), CURSES_COLOUR[fg], CURSES_COLOUR[bg]);
  }
  ts.dim = !capability("dim").empty();
}

// Pair 0 is the terminal's own default colours, so black on black, which shows nothing but
// its background, is drawn as a blank in light grey on black.
cchar_t make_cchar(Cell c) {
  wchar_t wc[2] = {wchar_t(cp437_to_unicode(c.ch)), 0};
  int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
  attr_t a = (c.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (ts.colours == 16) {
    if (fg == 0 && bg == 0) {
      wc[0] = L' ';
      pair = 7;
    } else {
      pair = short(bg * 16 + fg);
    }
  } else if (ts.colours == 8) {
    if (fg & 8) a |= A_BOLD;
    if ((fg & 7) == 0 && bg == 0) {
      pair = 7;
      if (fg == 8)
        a = (a & ~A_BOLD) | (ts.dim ? A_DIM : A_NORMAL);
      else
        wc[0] = L' ';
    } else {
      pair = short(bg * 8 + (fg & 7));
    }
  } else {
    // No colours: the monochrome adapter's reading of the attribute.
    if (bg != 0) {
      a |= A_REVERSE;
    } else if ((fg & 7) == 0) {
      if (fg == 8)
        a |= ts.dim ? A_DIM : A_NORMAL;
      else
        wc[0] = L' ';
    } else if ((fg & 7) == 1) {
      a |= A_UNDERLINE;
    }
    if (fg & 8 && fg != 8) a |= A_BOLD;
  }
  cchar_t cc;
  setcchar(&cc, wc, a, pair, nullptr);
  return cc;
}

// Written straight to the terminal: ncurses' putp goes to standard output, which is not the
// terminal when it was opened on other descriptors. Cursor shapes do not depend on the order
// with ncurses' own buffered output.
void write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(ts.out_fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
}

bool too_small() { return LINES < SCREEN_ROWS || COLS < SCREEN_COLS; }

void show_size_message() {
  werase(stdscr);
  char line1[96], line2[96];
  std::snprintf(line1, sizeof line1, "This terminal is %d x %d.", COLS, LINES);
  std::snprintf(line2, sizeof line2, "Please make it at least %d x %d.", SCREEN_COLS, SCREEN_ROWS);
  const char* lines[] = {line1, line2};
  int top = LINES / 2 - 1;
  for (int i = 0; i < 2; i++) {
    int len = int(std::strlen(lines[i]));
    int col = len < COLS ? (COLS - len) / 2 : 0;
    if (top + i >= 0 && top + i < LINES) mvwaddnstr(stdscr, top + i, col, lines[i], COLS - col);
  }
  curs_set(0);
  ts.shape_shown = -1;
  wrefresh(stdscr);
  ts.message_shown = true;
}

void apply_resize() {
  winsize ws{};
  if (ioctl(ts.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  werase(stdscr);
  ts.valid = false;
  ts.message_shown = false;
  ts.shape_shown = -1;
}

void show_cursor(int row, int col, int shape) {
  bool visible = shape != 0 && row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
  int want = visible ? (shape == 2 ? 2 : 1) : 0;
  if (visible) wmove(stdscr, row, col);
  if (want == ts.shape_shown) return;
  if (want == 0) {
    curs_set(0);
  } else if (!ts.shape_seq[want].empty()) {
    curs_set(1);
    write_all(ts.shape_seq[want]);
  } else {
    curs_set(want);
  }
  ts.shape_shown = want;
}

void draw(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape) {
  if (cells != ts.last) {
    if (ts.valid && std::memcmp(cells, ts.last, sizeof ts.last) == 0 &&
        cursor_row == ts.cursor_row && cursor_col == ts.cursor_col &&
        cursor_shape == ts.cursor_shape)
      return;  // nothing changed
  }
  ts.cursor_row = cursor_row;
  ts.cursor_col = cursor_col;
  ts.cursor_shape = cursor_shape;
  if (too_small()) {
    if (cells != ts.last) std::memcpy(ts.last, cells, sizeof ts.last);
    ts.have_cells = true;
    ts.valid = false;
    if (!ts.message_shown) show_size_message();
    return;
  }
  if (ts.message_shown) {
    werase(stdscr);
    ts.message_shown = false;
    ts.valid = false;
  }
  cchar_t run[SCREEN_COLS];
  for (int r = 0; r < SCREEN_ROWS; r++) {
    const Cell* now = cells + r * SCREEN_COLS;
    const Cell* was = ts.last + r * SCREEN_COLS;
    int c = 0;
    while (c < SCREEN_COLS) {
      if (ts.valid && now[c].ch == was[c].ch && now[c].attr == was[c].attr) {
        c++;
        continue;
      }
      int start = c;
      while (c < SCREEN_COLS &&
             !(ts.valid && now[c].ch == was[c].ch && now[c].attr == was[c].attr)) {
        run[c - start] = make_cchar(now[c]);
        c++;
      }
      mvwadd_wchnstr(stdscr, r, start, run, c - start);
    }
  }
  if (cells != ts.last) std::memcpy(ts.last, cells, sizeof ts.last);
  ts.have_cells = true;
  ts.valid = true;
  show_cursor(cursor_row, cursor_col, cursor_shape);
  wrefresh(stdscr);
}

void drain_wake() {
  char buf[64];
  while (ts.wake[0] >= 0 && read(ts.wake[0], buf, sizeof buf) > 0) {
  }
}

void handle_resize() {
  drain_wake();
  if (!resize_pending) return;
  resize_pending = 0;
  if (!ts.open || ts.suspended) return;
  apply_resize();
  if (ts.have_cells)
    draw(ts.last, ts.cursor_row, ts.cursor_col, ts.cursor_shape);
  else if (too_small())
    show_size_message();
  else
    wrefresh(stdscr);
}

void on_wake(void*, short) { handle_resize(); }

void close_at_exit() { terminal_close(); }

void backend_present(const Cell* cells, int row, int col, int shape) {
  terminal_present(cells, row, col, shape);
}

const DisplayBackend BACKEND = {backend_present, terminal_beep, terminal_suspend, terminal_resume,
                                terminal_close};

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool terminal_open(std::string* error) {
  return terminal_open_on(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
}

bool terminal_open_on(int in_fd, int out_fd, const char* type, std::string* error) {
  if (ts.open) return true;
  if (!isatty(in_fd) || !isatty(out_fd))
    return fail(error,
                "This program needs a terminal: its input and output must not be redirected.");
  if (!ensure_utf8_locale(error)) return false;
  const char* name = type ? type : std::getenv("TERM");
  if (!name || !*name) return fail(error, "TERM is not set, so the terminal type is unknown.");
  termios saved;
  if (tcgetattr(in_fd, &saved) != 0)
    return fail(error, std::string("Cannot read the terminal's settings: ") + std::strerror(errno));

  // Our handlers go in before newterm, so that ncurses, which only catches signals left at
  // their default, installs none of its own for them; they restore nothing until armed.
  restore_armed = 0;
  install_handlers();
  int dout = dup(out_fd), din = dup(in_fd);
  FILE* out = dout >= 0 ? fdopen(dout, "w") : nullptr;
  FILE* in = din >= 0 ? fdopen(din, "r") : nullptr;
  SCREEN* screen = out && in ? newterm(name, out, in) : nullptr;
  if (!screen) {
    if (out)
      std::fclose(out);
    else if (dout >= 0)
      close(dout);
    if (in)
      std::fclose(in);
    else if (din >= 0)
      close(din);
    tcsetattr(in_fd, TCSANOW, &saved);
    remove_handlers();
    return fail(error, std::string("The terminal type \"") + name +
                           "\" is unknown here (no terminfo entry for it).");
  }
  set_term(screen);
  ts = Terminal{};
  ts.screen = screen;
  ts.out = out;
  ts.in = in;
  ts.in_fd = in_fd;
  ts.out_fd = out_fd;
  ts.saved = saved;

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // no keypad-transmit mode and no key decoding: we read raw bytes
  typeahead(-1);          // never cut a refresh short because input is waiting
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  // Raw input on top of ncurses' raw(): no flow control, no CR mapping, no signals from keys,
  // and reads that return at once.
  termios t;
  tcgetattr(in_fd, &t);
  t.c_iflag &=
      ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_fd, TCSANOW, &t);
  ts.program = t;
  def_prog_mode();

  setup_colours();
  std::string ss = capability("Ss");
  if (!ss.empty()) {
    const char* under = tiparm(ss.c_str(), 3);  // blinking underline, as on a PC
    if (under) ts.shape_seq[1] = under;
    const char* block = tiparm(ss.c_str(), 1);
    if (block) ts.shape_seq[2] = block;
    ts.shape_reset = capability("Se");
  }

  signal_termios = saved;
  signal_in_fd = in_fd;
  signal_out_fd = out_fd;
  prepare_reset_bytes();
  if (pipe2(ts.wake, O_NONBLOCK | O_CLOEXEC) != 0) ts.wake[0] = ts.wake[1] = -1;
  signal_wake_fd = ts.wake[1];
  resize_pending = 0;
  restore_armed = 1;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(close_at_exit);
    at_exit_registered = true;
  }
  if (ts.wake[0] >= 0) {
    WaitSource source;
    source.fd = ts.wake[0];
    source.events = POLLIN;
    source.ready = on_wake;
    ts.wait_id = wait_add(source);
  }
  ts.open = true;
  write_all(PASTE_MODE_ON);
  // A resize between newterm and now would be missed otherwise.
  apply_resize();
  return true;
}

void terminal_close() {
  if (!ts.open) return;
  restore_armed = 0;
  if (!ts.suspended) {
    write_all(ts.shape_reset + PASTE_MODE_OFF);
    curs_set(1);
    endwin();
  }
  tcsetattr(ts.in_fd, TCSANOW, &ts.saved);
  delscreen(ts.screen);
  std::fclose(ts.out);
  std::fclose(ts.in);
  if (ts.wait_id >= 0) wait_remove(ts.wait_id);
  signal_wake_fd = -1;
  if (ts.wake[0] >= 0) close(ts.wake[0]);
  if (ts.wake[1] >= 0) close(ts.wake[1]);
  remove_handlers();
  ts = Terminal{};
}

void terminal_suspend() {
  if (!ts.open || ts.suspended) return;
  restore_armed = 0;
  write_all(ts.shape_reset + PASTE_MODE_OFF);
  curs_set(1);
  endwin();
  tcsetattr(ts.in_fd, TCSANOW, &ts.saved);
  ts.suspended = true;
}

void terminal_resume() {
  if (!ts.open || !ts.suspended) return;
  tcsetattr(ts.in_fd, TCSANOW, &ts.program);
  reset_prog_mode();
  write_all(PASTE_MODE_ON);
  ts.suspended = false;
  restore_armed = 1;
  resize_pending = 0;
  drain_wake();
  apply_resize();  // the size may have changed while the child ran
  if (ts.have_cells) draw(ts.last, ts.cursor_row, ts.cursor_col, ts.cursor_shape);
}

bool terminal_is_open() { return ts.open; }

int terminal_input_fd() { return ts.open ? ts.in_fd : -1; }

size_t terminal_read(uint8_t* buf, size_t cap) {
  if (!ts.open || ts.suspended || cap == 0) return 0;
  ssize_t r = read(ts.in_fd, buf, cap);
  return r > 0 ? size_t(r) : 0;
}

void terminal_present(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape) {
  if (!ts.open || ts.suspended || !cells) return;
  if (resize_pending) handle_resize();
  draw(cells, cursor_row, cursor_col, cursor_shape);
}

void terminal_invalidate() {
  ts.valid = false;
  if (ts.open) clearok(curscr, TRUE);
}

void terminal_beep() {
  if (ts.open && !ts.suspended) beep();
}

bool terminal_has_colour() { return ts.colours > 0; }
int terminal_colour_count() { return ts.colours; }

const DisplayBackend* terminal_backend() { return &BACKEND; }
