// The terminal backend. Only the terminfo database is taken from ncurses; the output is made
// here, from a model of what the terminal shows, so that a frame writes only what it must:
// the cells that changed; colours and modes only when they change (no reset between frames);
// a cursor move only where it is shorter than writing the cells it passes over; rows that
// moved reach the terminal as a scroll (scroll region and a line feed at its bottom, else
// delete and insert line), found from the rows themselves or told by the program
// (display_rows_scrolled), and then the rows that stay are brought up to date before they move,
// so that a row is written once; the blank end of a line as an erase when the terminal fills it
// with the current background (back-colour erase), else as blanks. Without back-colour erase a
// scroll brings in a row in the terminal's own colours: its blanks from the cursor on wait
// until the text that arrives has covered what it covers (the cursor leaves the row, or a
// pause), so that each of its cells is written once. Input is read raw from the
// descriptor and decoded by the key decoder. A resize (SIGWINCH, through a self-pipe in the
// program's one wait) repaints from the cells last given. Signal handlers restore the
// terminal with bytes prepared beforehand, because nothing else may be called from a handler.
#include "platform/textui/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/clock.h"
#include "platform/host/out_of_memory.h"
#include "platform/host/unique_fd.h"
#include "platform/host/wait.h"
#include "platform/textui/charset.h"
#include "platform/textui/keyboard.h"

// term.h names every capability as a macro; these two would shadow ordinary words.
#undef lines
#undef columns

namespace {

// How a cell looks on the terminal: colours (ANSI numbers, -1 for none) and modes.
struct Look {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false, dim = false;
  bool operator==(const Look& o) const {
    return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink && reverse == o.reverse &&
           underline == o.underline && dim == o.dim;
  }
  bool same_modes(const Look& o) const {
    return bold == o.bold && blink == o.blink && reverse == o.reverse && underline == o.underline &&
           dim == o.dim;
  }
};

struct Caps {
  std::string cup, hpa, cr, cub1, el, clear, csr, ind, indn, ri, rin, il, dl, il1, dl1;
  std::string sgr, sgr0, bold, blink, rev, smul, dim, setaf, setab;
  std::string civis, cnorm, smcup, rmcup, rmam, smam, bel, enacs;
  LineDrawing acs;
  bool bce = false, am = false, xenl = false;
};

struct Terminal {
  bool open = false;
  bool suspended = false;
  TERMINAL* term = nullptr;
  Caps caps;
  int in_fd = -1, out_fd = -1;
  termios saved{};    // as we found it
  termios program{};  // ours: raw, reads never block
  int rows = 0, cols = 0;
  Cell last[SCREEN_CELLS]{};  // the cells last given (repaints after a resize come from here)
  bool have_cells = false;
  // What the terminal shows, as far as it is known.
  Cell shown[SCREEN_CELLS]{};
  bool known[SCREEN_CELLS]{};
  Look look;  // the terminal's current colours and modes
  bool look_known = false;
  int look_attr = -1;                      // the attribute whose look that is (-1: none known)
  int at_row = -1, at_col = -1;            // the terminal's cursor; -1 unknown, AT_EDGE
  int region_top = 0, region_bottom = -1;  // the scroll region; bottom -1: the whole screen
  int cursor_row = 0, cursor_col = 0, cursor_shape = 1;
  int shape_shown = -1;
  int colours = 0;  // 16, 8 (bright foreground as bold) or 0
  bool message_shown = false;
  std::string shape_seq[3];  // DECSCUSR for underline and block, when the terminal has it
  std::string shape_reset;
  UniqueFd wake_read, wake_write;  // the self-pipe that SIGWINCH writes to
  WaitId wait_id = WaitId::NONE;
  std::string out;  // the frame being made
  // The bytes of each glyph in the terminal's character set.
  TerminalCharset charset;
  std::array<std::string, 256> glyphs;
  // Rows brought in by a scroll in the terminal's own colours: their unknown cells are blanks.
  bool fresh[SCREEN_ROWS]{};
  // The scroll the program told of since the last present; mixed: more than one kind of it.
  int told_top = 0, told_bottom = 0, told_lines = 0;
  bool told_mixed = false;
  // Blanks left for the text to cover: the first frame that left some, and when they are drawn
  // at the latest (-1: none wait).
  int64_t defer_first_us = -1, defer_until_us = -1;
  bool no_defer = false;  // the frame draws every cell
  UniqueFd defer_timer;   // expires when they are due
  WaitId defer_wait_id = WaitId::NONE;
};

// The cursor stands on the last column with the wrap pending (the terminal has xenl): a
// carriage return or an absolute move are sure, relative moves are not.
constexpr int AT_EDGE = -2;
// Blanks left for the text wait at most this long after the last frame that left them, and
// this long in all.
constexpr int64_t DEFER_QUIET_US = 50000;
constexpr int64_t DEFER_LONGEST_US = 300000;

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
termios signal_program_termios;  // ours, put back after a stop
char entering_bytes[128];        // what puts the terminal back into the program's modes
size_t entering_length = 0;
int signal_in_fd = -1, signal_out_fd = -1;
int signal_wake_fd = -1;
struct sigaction old_tstp, old_cont;
volatile sig_atomic_t stopped = 0;  // the terminal was given back for a stop
std::string (*ending_hook)() = nullptr;
volatile sig_atomic_t ending_signal = 0;  // SIGHUP or SIGTERM taken, its end still to come
struct sigaction old_alarm;

void write_from_handler(const char* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(signal_out_fd, bytes + done, n - done);
    if (w <= 0) break;
    done += size_t(w);
  }
}

void wake_from_handler() {
  if (signal_wake_fd >= 0) {
    ssize_t ignored = write(signal_wake_fd, "w", 1);
    (void)ignored;
  }
}

void restore_from_handler() {
  if (!restore_armed) return;
  restore_armed = 0;
  write_from_handler(reset_bytes, reset_length);
  tcsetattr(signal_in_fd, TCSANOW, &signal_termios);
}

void on_fatal_signal(int sig, siginfo_t* info, void*);

// The grace for an ending taken later ran out: it ends now, as it would have without a hook.
void on_ending_late(int) {
  const int sig = ending_signal;
  if (sig == 0) return;
  on_fatal_signal(sig, nullptr, nullptr);
}

// SIGHUP or SIGTERM with a hook set: the end waits for the next pass of the wait.
bool take_ending_later(int sig) {
  if ((sig != SIGHUP && sig != SIGTERM) || !ending_hook || ending_signal) return false;
  const struct sigaction& was = old_actions[sig];
  if ((was.sa_flags & SA_SIGINFO) || was.sa_handler != SIG_DFL) return false;
  ending_signal = sig;
  struct sigaction late {};
  late.sa_handler = on_ending_late;
  sigemptyset(&late.sa_mask);
  sigaction(SIGALRM, &late, &old_alarm);
  alarm(ENDING_GRACE_S);
  wake_from_handler();
  return true;
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  if (take_ending_later(sig)) {
    errno = saved_errno;
    return;
  }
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
  wake_from_handler();
  errno = saved_errno;
}

// Going on after a stop: the program's modes again, and a repaint of the whole screen (the
// shell drew over it) on the next pass of the wait, as after a resize.
void on_continue(int) {
  int saved_errno = errno;
  if (stopped) {
    stopped = 0;
    tcsetattr(signal_in_fd, TCSANOW, &signal_program_termios);
    write_from_handler(entering_bytes, entering_length);
    resize_pending = 1;
    wake_from_handler();
  }
  errno = saved_errno;
}

// The signal once more with its default action, unblocked: for a handler that has done its
// part and now lets the signal do what it does without one.
void raise_as_default(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
}

// A stop (kill -TSTP, a job-control stop): the terminal is given back as at Quit first, so
// that the shell is usable, and the stop then happens with the default action.
void on_stop(int sig) {
  int saved_errno = errno;
  if (restore_armed) {
    restore_from_handler();  // disarms: nothing is restored twice
    stopped = 1;
  }
  raise_as_default(sig);  // stops here until SIGCONT
  // The kernel drops a stop for a process group with no shell to come back to (orphaned):
  // then nothing continues us, and the terminal is taken back here.
  on_continue(SIGCONT);
  struct sigaction again {};
  again.sa_handler = on_stop;
  sigemptyset(&again.sa_mask);
  sigaction(sig, &again, nullptr);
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
  struct sigaction st {};
  st.sa_handler = on_stop;
  sigemptyset(&st.sa_mask);
  sigaction(SIGTSTP, &st, &old_tstp);
  struct sigaction ct {};
  ct.sa_handler = on_continue;
  ct.sa_flags = SA_RESTART;
  sigemptyset(&ct.sa_mask);
  sigaction(SIGCONT, &ct, &old_cont);
  handlers_installed = true;
}

void remove_handlers() {
  if (!handlers_installed) return;
  for (int sig : FATAL_SIGNALS) sigaction(sig, &old_actions[sig], nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  sigaction(SIGTSTP, &old_tstp, nullptr);
  sigaction(SIGCONT, &old_cont, nullptr);
  handlers_installed = false;
}

// The terminal's character set, from the locale; only LC_CTYPE is taken, since the other
// categories would change how numbers are printed and parsed. A locale that names UTF-8 but
// is not installed here still means a UTF-8 terminal: C.UTF-8 stands in for it.
TerminalCharset take_locale() {
  if (!std::setlocale(LC_CTYPE, "")) {
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* asked = nullptr;
    for (const char* v : vars)
      if ((asked = std::getenv(v)) && *asked) break;
    const bool utf8 = asked && (strcasestr(asked, "UTF-8") || strcasestr(asked, "utf8"));
    if (!utf8 || !(std::setlocale(LC_CTYPE, "C.UTF-8") || std::setlocale(LC_CTYPE, "C.utf8")))
      std::setlocale(LC_CTYPE, "C");
  }
  return charset_of_locale();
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

bool flag(const char* name) { return tigetflag(name) > 0; }

// A parameterised capability filled in ("" when the terminal lacks it).
std::string param(const std::string& cap, long a) {
  if (cap.empty()) return "";
  const char* s = tiparm(cap.c_str(), a);
  return s ? s : "";
}
std::string param(const std::string& cap, long a, long b) {
  if (cap.empty()) return "";
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? s : "";
}

void read_caps() {
  Caps& c = ts.caps;
  struct Named {
    const char* name;
    std::string Caps::*field;
  };
  static const Named STRINGS[] = {
      {"cup", &Caps::cup},     {"hpa", &Caps::hpa},     {"cr", &Caps::cr},
      {"cub1", &Caps::cub1},   {"el", &Caps::el},       {"clear", &Caps::clear},
      {"csr", &Caps::csr},     {"ind", &Caps::ind},     {"indn", &Caps::indn},
      {"ri", &Caps::ri},       {"rin", &Caps::rin},     {"il", &Caps::il},
      {"dl", &Caps::dl},       {"il1", &Caps::il1},     {"dl1", &Caps::dl1},
      {"sgr", &Caps::sgr},     {"sgr0", &Caps::sgr0},   {"bold", &Caps::bold},
      {"blink", &Caps::blink}, {"rev", &Caps::rev},     {"smul", &Caps::smul},
      {"dim", &Caps::dim},     {"setaf", &Caps::setaf}, {"setab", &Caps::setab},
      {"civis", &Caps::civis}, {"cnorm", &Caps::cnorm}, {"smcup", &Caps::smcup},
      {"rmcup", &Caps::rmcup}, {"rmam", &Caps::rmam},   {"smam", &Caps::smam},
      {"bel", &Caps::bel},     {"enacs", &Caps::enacs},
  };
  for (const Named& n : STRINGS) c.*n.field = capability(n.name);
  c.acs = {capability("acsc"), capability("smacs"), capability("rmacs")};
  // What every terminal does without saying so.
  if (c.cr.empty()) c.cr = "\r";
  if (c.ind.empty()) c.ind = "\n";
  if (c.bel.empty()) c.bel = "\a";
  c.bce = flag("bce");
  c.am = flag("am");
  c.xenl = flag("xenl");
}

// Bracketed paste: the terminal marks pasted text, so that a paste can go in as one piece.
// Terminals without it ignore the mode.
constexpr const char* PASTE_MODE_ON = "\033[?2004h";
constexpr const char* PASTE_MODE_OFF = "\033[?2004l";

// The whole screen as the scroll region.
std::string full_region() { return param(ts.caps.csr, 0, ts.rows > 0 ? ts.rows - 1 : 0); }

// What puts the terminal back: modes, scroll region, cursor, wrapping, the former screen. Kept
// up to date for the signal handlers (the scroll region depends on the size).
std::string leaving_bytes() {
  const Caps& c = ts.caps;
  std::string r = c.sgr0 + full_region() + c.cnorm + ts.shape_reset + PASTE_MODE_OFF;
  if (!c.rmam.empty() && c.am && !c.xenl) r += c.smam;
  // Out of the line-drawing set, should a signal have cut a glyph short.
  if (!ts.charset.utf8) r += c.acs.rmacs;
  if (!c.rmcup.empty()) {
    r += c.rmcup;
  } else {
    r += param(c.cup, ts.rows > 0 ? ts.rows - 1 : 0, 0);
    r += "\r\n";
  }
  return r;
}

void prepare_reset_bytes() {
  std::string r = leaving_bytes();
  size_t n = r.size() < sizeof reset_bytes ? r.size() : sizeof reset_bytes;
  restore_armed = 0;  // not while the bytes change
  std::memcpy(reset_bytes, r.data(), n);
  reset_length = n;
}

// DOS colour order (blue first) to ANSI colour numbers.
constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void setup_colours() {
  ts.colours = 0;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour && *no_colour) return;
  if (ts.caps.setaf.empty() || ts.caps.setab.empty()) return;
  int n = tigetnum("colors");
  if (n >= 16)
    ts.colours = 16;
  else if (n >= 8)
    ts.colours = 8;
}

// Black on black, which shows nothing but its background, is drawn as a blank in light grey
// on black (and dark grey on black as dim white where there is no bright black).
Look look_of(uint8_t attr, bool* blank) {
  Look k;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  k.blink = (attr & 0x80) != 0;
  *blank = false;
  bool has_dim = !ts.caps.dim.empty() || !ts.caps.sgr.empty();
  if (ts.colours == 16) {
    if (fg == 0 && bg == 0) {
      *blank = true;
      fg = 7;
    }
    k.fg = fg < 8 ? ANSI[fg] : 8 + ANSI[fg - 8];
    k.bg = ANSI[bg];
  } else if (ts.colours == 8) {
    if (fg & 8) k.bold = true;
    if ((fg & 7) == 0 && bg == 0) {
      if (fg == 8) {
        k.bold = false;
        k.dim = has_dim;
      } else {
        *blank = true;
      }
      fg = 7;
    }
    k.fg = ANSI[fg & 7];
    k.bg = ANSI[bg];
  } else {
    // No colours: the monochrome adapter's reading of the attribute.
    if (bg != 0) {
      k.reverse = true;
    } else if ((fg & 7) == 0) {
      if (fg == 8)
        k.dim = has_dim;
      else
        *blank = true;
    } else if ((fg & 7) == 1) {
      k.underline = true;
    }
    if (fg & 8 && fg != 8) k.bold = true;
  }
  return k;
}

bool is_blank(const Cell& c, Look* k) {
  bool forced = false;
  *k = look_of(c.attr, &forced);
  return forced || c.ch == ' ' || c.ch == 0 || c.ch == 0xFF;
}

// Cells are compared exactly: a blank's foreground shows in a block cursor standing on it.
bool same_on_screen(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

void emit(const std::string& s) { ts.out += s; }

// "ESC [ params m", the form of every colour and mode change on the terminals in use.
bool plain_sgr(const std::string& s) {
  if (s.size() < 3 || s[0] != '\033' || s[1] != '[' || s.back() != 'm') return false;
  for (size_t i = 2; i + 1 < s.size(); i++)
    if (!(s[i] >= '0' && s[i] <= '9') && s[i] != ';') return false;
  return true;
}

// Changes of that form in a row become one sequence; others go as they are.
std::string merged_sgr(const std::string* parts, int n) {
  std::string out, merged;
  for (int i = 0; i < n; i++) {
    std::string p = parts[i];
    if (p.rfind("\033(B", 0) == 0) {  // the plain character set first (xterm's sgr has it)
      out += "\033(B";
      p.erase(0, 3);
    }
    if (p.empty()) continue;
    if (!plain_sgr(p)) {
      if (!merged.empty()) out += "\033[" + merged + "m";
      merged.clear();
      out += p;
      continue;
    }
    std::string params = p.substr(2, p.size() - 3);
    merged += (merged.empty() ? "" : ";") + (params.empty() ? std::string("0") : params);
  }
  if (!merged.empty()) out += "\033[" + merged + "m";
  return out;
}

// The bytes that change the terminal's colours and modes to `want` ("" when they are so).
std::string look_bytes(const Look& want) {
  const Caps& c = ts.caps;
  if (ts.look_known && ts.look == want) return "";
  std::string parts[3];
  Look from = ts.look;
  if (!ts.look_known || !ts.look.same_modes(want)) {
    if (!c.sgr.empty()) {
      const char* s = tiparm(c.sgr.c_str(), 0L, long(want.underline), long(want.reverse),
                             long(want.blink), long(want.dim), long(want.bold), 0L, 0L, 0L);
      if (s) parts[0] = s;
    } else {
      parts[0] = c.sgr0;
      if (want.bold) parts[0] += c.bold;
      if (want.blink) parts[0] += c.blink;
      if (want.reverse) parts[0] += c.rev;
      if (want.underline) parts[0] += c.smul;
      if (want.dim) parts[0] += c.dim;
    }
    from = Look{};  // the reset takes the colours too
  }
  if (want.fg >= 0 && from.fg != want.fg) parts[1] = param(c.setaf, want.fg);
  if (want.bg >= 0 && from.bg != want.bg) parts[2] = param(c.setab, want.bg);
  return merged_sgr(parts, 3);
}

void set_look(const Look& want) {
  if (ts.look_known && ts.look == want) return;
  emit(look_bytes(want));
  ts.look = want;
  ts.look_known = true;
  ts.look_attr = -1;
}

// The bytes that show a cell: its glyph in the terminal's character set, a blank where the
// colours hide it.
void append_cell(const Cell& cell, std::string* out) {
  bool blank;
  look_of(cell.attr, &blank);
  out->append(ts.glyphs[blank ? uint8_t(' ') : cell.ch]);
}

// Appends the bytes that write cells from..to-1 of the row again as the terminal shows them,
// which moves the cursor over them: possible only where every one is known and in colours
// `attr`.
bool rewrite_bytes(int row, int from, int to, int attr, std::string* out) {
  for (int c = from; c < to; c++) {
    int i = row * SCREEN_COLS + c;
    if (!ts.known[i] || ts.shown[i].attr != attr) return false;
    append_cell(ts.shown[i], out);
  }
  return true;
}

// A line feed moves the cursor down from every row of from..to-1: none is the scroll region's
// bottom (where it scrolls) or the screen's last row.
bool line_feeds_move(int from, int to) {
  if (ts.region_bottom == -2) return false;  // the region is not known
  int bottom = ts.region_bottom < 0 ? ts.rows - 1 : ts.region_bottom;
  for (int r = from; r < to; r++)
    if (r == bottom || r >= ts.rows - 1) return false;
  return true;
}

// Cells written again in place of a move at most: no move is longer.
constexpr int REWRITE_MAX = 8;

// A way of moving the cursor: its bytes, and the attribute whose colours it leaves set (-1:
// it leaves them as they were).
struct Move {
  std::string bytes;
  int attr = -1;
};

// The shortest of the ways the terminal has to move its cursor there, writing the cells on the
// way again unless a move is shorter. The cells may also be written in the colours of the cell
// written there next (`next_attr`, -1: none is) without counting the change of colours, which
// that cell needs anyway.
Move move_bytes(int row, int col, int next_attr) {
  const Caps& c = ts.caps;
  Move best;
  if (ts.at_row == row && ts.at_col == col) return best;
  best.bytes = param(c.cup, row, col);
  size_t best_cost = best.bytes.size();
  auto consider = [&](const std::string& s) {
    if (s.size() < best_cost) best = {s, -1}, best_cost = s.size();
  };
  auto consider_cells = [&](const std::string& s, size_t cost, int attr) {
    if (cost <= best_cost) best = {s, attr}, best_cost = cost;
  };
  // Cells from..col-1 of the row written again after `prefix`: in the colours of now, or in
  // those of the cell written next.
  auto rewrite = [&](const std::string& prefix, int from) {
    if (col <= from || col - from > REWRITE_MAX) return;
    std::string s = prefix;
    if (ts.look_known && ts.look_attr >= 0 && rewrite_bytes(row, from, col, ts.look_attr, &s)) {
      consider_cells(s, s.size(), -1);
      return;
    }
    const int attr = next_attr;
    if (attr < 0) return;
    bool blank;
    std::string colours = look_bytes(look_of(uint8_t(attr), &blank));
    s = prefix + colours;
    if (rewrite_bytes(row, from, col, attr, &s)) consider_cells(s, s.size() - colours.size(), attr);
  };
  bool col_known = ts.at_col >= 0;
  if (ts.at_row == row) {
    if (col == 0) consider(c.cr);
    if (!c.hpa.empty()) consider(param(c.hpa, col));
    if (col_known && col < ts.at_col && ts.at_col - col <= REWRITE_MAX && !c.cub1.empty()) {
      std::string s;
      for (int i = col; i < ts.at_col; i++) s += c.cub1;
      consider(s);
    }
    if (col_known) rewrite("", ts.at_col);
    rewrite(c.cr, 0);
  } else if (ts.at_row >= 0 && row > ts.at_row && line_feeds_move(ts.at_row, row)) {
    // Raw output: a line feed only moves down.
    const std::string feeds(size_t(row - ts.at_row), '\n');
    if (col_known && col == ts.at_col) consider(feeds);
    const std::string home = c.cr + feeds;
    if (col == 0) consider(home);
    if (col > 0 && !c.hpa.empty()) consider(home + param(c.hpa, col));
    rewrite(home, 0);
  }
  return best;
}

void move_to(int row, int col, int next_attr = -1) {
  if (ts.at_row == row && ts.at_col == col) return;
  Move m = move_bytes(row, col, next_attr);
  emit(m.bytes);
  if (m.attr >= 0) {
    bool blank;
    ts.look = look_of(uint8_t(m.attr), &blank);
    ts.look_known = true;
    ts.look_attr = m.attr;
  }
  ts.at_row = row;
  ts.at_col = col;
}

// The cell written where the cursor stands; the cursor moves on. After the last column it
// stays there with the wrap pending where the terminal has xenl, else its place is unknown.
void put_cell(int row, int col, const Cell& cell) {
  bool blank;
  Look k = look_of(cell.attr, &blank);
  set_look(k);
  ts.look_attr = cell.attr;
  append_cell(cell, &ts.out);
  int i = row * SCREEN_COLS + col;
  ts.shown[i] = cell;
  ts.known[i] = true;
  if (col + 1 < ts.cols)
    ts.at_col = col + 1;
  else if (ts.caps.am && ts.caps.xenl)
    ts.at_col = AT_EDGE;
  else
    ts.at_row = ts.at_col = -1;
}

bool cell_ok(int i, const Cell& want) { return ts.known[i] && same_on_screen(ts.shown[i], want); }

bool row_equal(const Cell* a, const Cell* b) {
  return std::memcmp(a, b, sizeof(Cell) * SCREEN_COLS) == 0;
}

bool row_known(int r) {
  for (int c = 0; c < SCREEN_COLS; c++)
    if (!ts.known[r * SCREEN_COLS + c]) return false;
  return true;
}

void set_region(int top, int bottom) {
  int full_bottom = ts.rows - 1;
  int want_bottom = bottom == full_bottom && top == 0 ? -1 : bottom;
  if (ts.region_top == top && ts.region_bottom == want_bottom) return;
  emit(param(ts.caps.csr, top, bottom));
  ts.region_top = top;
  ts.region_bottom = want_bottom;
  ts.at_row = ts.at_col = -1;  // a new region homes the cursor on most terminals
}

// Rows top..bottom move up by k (k > 0) or down by -k on the terminal; the rows that come in
// are blank in the current background where the terminal erases so, else in its own colours.
void shift_model(int top, int bottom, int k) {
  int m = k > 0 ? k : -k;
  int n = bottom - top + 1 - m;
  int to = k > 0 ? top : top + m, from = k > 0 ? top + m : top;
  std::memmove(ts.shown + to * SCREEN_COLS, ts.shown + from * SCREEN_COLS,
               sizeof(Cell) * size_t(n * SCREEN_COLS));
  std::memmove(ts.known + to * SCREEN_COLS, ts.known + from * SCREEN_COLS, size_t(n * SCREEN_COLS));
  std::memmove(ts.fresh + to, ts.fresh + from, size_t(n));
  int first = k > 0 ? bottom - m + 1 : top, last = k > 0 ? bottom : top + m - 1;
  // Where the terminal erases in the current colours, the rows that come in are blanks in the
  // attribute last written; elsewhere they are in the terminal's own colours: unknown cells.
  bool filled = ts.caps.bce && ts.look_known && ts.look_attr >= 0;
  for (int r = first; r <= last; r++) {
    for (int c = 0; c < SCREEN_COLS; c++) {
      int i = r * SCREEN_COLS + c;
      ts.shown[i] = {' ', uint8_t(filled ? ts.look_attr : 0)};
      ts.known[i] = filled;
    }
    ts.fresh[r] = !ts.caps.bce;
  }
  // A new row for the text: the time its blanks may wait starts again.
  if (!ts.caps.bce) ts.defer_first_us = -1;
}

bool can_scroll(int k) {
  const Caps& c = ts.caps;
  if (!c.csr.empty() &&
      (k > 0 ? (!c.indn.empty() || !c.ind.empty()) : (!c.rin.empty() || !c.ri.empty())))
    return true;
  return (!c.dl.empty() || !c.dl1.empty()) && (!c.il.empty() || !c.il1.empty());
}

// `m` times `one`, or `many` with m where that is shorter.
std::string repeated(const std::string& one, const std::string& many, int m) {
  std::string ones;
  for (int i = 0; i < m; i++) ones += one;
  if (m > 1 && !many.empty()) {
    std::string once = param(many, m);
    if (!once.empty() && (one.empty() || once.size() < ones.size())) return once;
  }
  return ones;
}

bool scroll_terminal(int top, int bottom, int k) {
  const Caps& c = ts.caps;
  int m = k > 0 ? k : -k;
  if (!can_scroll(k)) return false;
  if (!c.csr.empty() &&
      (k > 0 ? (!c.indn.empty() || !c.ind.empty()) : (!c.rin.empty() || !c.ri.empty()))) {
    set_region(top, bottom);
    // A line feed on the region's bottom row (a reverse one on its top row) scrolls it, from
    // any column: the cursor stays where it is when it is there already.
    int edge = k > 0 ? bottom : top;
    if (ts.at_row != edge) move_to(edge, 0);
    emit(k > 0 ? repeated(c.ind, c.indn, m) : repeated(c.ri, c.rin, m));
    if (ts.at_col == AT_EDGE) ts.at_col = -1;  // the pending wrap is lost in ways that differ
    return true;
  }
  if (ts.region_bottom >= 0 || ts.region_top != 0) set_region(0, ts.rows - 1);
  // Delete at one end of the rows and insert at the other: what is below stays in place.
  if (k > 0) {
    move_to(top, 0);
    emit(repeated(c.dl1, c.dl, m));
    move_to(bottom - m + 1, 0);
    emit(repeated(c.il1, c.il, m));
  } else {
    move_to(bottom - m + 1, 0);
    emit(repeated(c.dl1, c.dl, m));
    move_to(top, 0);
    emit(repeated(c.il1, c.il, m));
  }
  ts.at_row = ts.at_col = -1;
  return true;
}

uint64_t row_hash(const Cell* row) {
  uint64_t h = 1469598103934665603ull;
  for (int c = 0; c < SCREEN_COLS; c++) {
    h = (h ^ row[c].ch) * 1099511628211ull;
    h = (h ^ row[c].attr) * 1099511628211ull;
  }
  return h;
}

// Finds the run of whole rows that moved and fixes the most rows, and scrolls it.
void scroll_moved_rows(const Cell* cells) {
  bool known_row[SCREEN_ROWS], changed[SCREEN_ROWS];
  uint64_t now_hash[SCREEN_ROWS], shown_hash[SCREEN_ROWS];
  int changed_rows = 0;
  for (int r = 0; r < SCREEN_ROWS; r++) {
    known_row[r] = row_known(r);
    now_hash[r] = row_hash(cells + r * SCREEN_COLS);
    shown_hash[r] = row_hash(ts.shown + r * SCREEN_COLS);
    changed[r] = !known_row[r] || now_hash[r] != shown_hash[r] ||
                 !row_equal(cells + r * SCREEN_COLS, ts.shown + r * SCREEN_COLS);
    changed_rows += changed[r];
  }
  if (changed_rows < 2) return;
  auto moved_here = [&](int r, int from) {
    return from >= 0 && from < SCREEN_ROWS && known_row[from] && now_hash[r] == shown_hash[from] &&
           row_equal(cells + r * SCREEN_COLS, ts.shown + from * SCREEN_COLS);
  };
  int best_top = 0, best_bottom = -1, best_k = 0, best_gain = 1;  // at least two rows gained
  for (int k = -(SCREEN_ROWS - 1); k < SCREEN_ROWS; k++) {
    if (k == 0) continue;
    int run_start = -1, gain = 0;
    for (int r = 0; r <= SCREEN_ROWS; r++) {
      if (r < SCREEN_ROWS && moved_here(r, r + k)) {
        if (run_start < 0) {
          run_start = r;
          gain = 0;
        }
        gain += changed[r];
        continue;
      }
      if (run_start >= 0 && gain > best_gain) {
        best_gain = gain;
        best_k = k;
        // The region spans where the rows come from and where they go.
        best_top = k > 0 ? run_start : run_start + k;
        best_bottom = k > 0 ? r - 1 + k : r - 1;
      }
      run_start = -1;
    }
  }
  if (best_k == 0) return;
  if (scroll_terminal(best_top, best_bottom, best_k)) shift_model(best_top, best_bottom, best_k);
}

// The row brought up to date on the terminal's row `r`: the changed cells, an erase for the blank
// end where that is shorter than writing it, and, on the cursor's row brought in by a scroll,
// the blanks from the cursor on left for the text to cover (when `may_defer`). True when some
// were left.
bool draw_row(int r, const Cell* now, bool may_defer) {
  const Caps& c = ts.caps;
  int base = r * SCREEN_COLS;
  // Where the row's blank end begins: blanks of one attribute from there on.
  int tail = SCREEN_COLS;
  Look tail_look;
  if (!c.el.empty() && is_blank(now[SCREEN_COLS - 1], &tail_look)) {
    uint8_t attr = now[SCREEN_COLS - 1].attr;
    Look k;
    tail = SCREEN_COLS - 1;
    while (tail > 0 && now[tail - 1].attr == attr && is_blank(now[tail - 1], &k)) tail--;
    bool erases_right =
        (ts.colours > 0 ? c.bce : true) && !tail_look.reverse && !tail_look.underline;
    // A wider terminal is erased past the 80th column too: only in plain black.
    if (!erases_right || (ts.cols > SCREEN_COLS && ts.colours > 0 && tail_look.bg != 0))
      tail = SCREEN_COLS;
  }
  // The blanks that may wait: after the text of the row and from the cursor on.
  int defer_from = SCREEN_COLS;
  Look k;
  if (may_defer && !ts.no_defer && ts.fresh[r] && r == ts.cursor_row && ts.cursor_col >= 0 &&
      ts.defer_wait_id != WaitId::NONE) {
    while (defer_from > ts.cursor_col && is_blank(now[defer_from - 1], &k)) defer_from--;
  }
  bool deferred = false;
  for (int col = 0; col < SCREEN_COLS; col++) {
    if (cell_ok(base + col, now[col])) continue;
    if (col >= defer_from && !ts.known[base + col] && is_blank(now[col], &k)) {
      deferred = true;
      continue;
    }
    if (col >= tail) {
      // The rest differs from here on: an erase, unless writing it is shorter.
      int last = SCREEN_COLS - 1;
      while (last > col && cell_ok(base + last, now[last])) last--;
      if (last - col + 1 > int(c.el.size())) {
        move_to(r, col);
        set_look(tail_look);
        ts.look_attr = now[SCREEN_COLS - 1].attr;
        emit(c.el);
        for (int i = col; i < SCREEN_COLS; i++) {
          ts.shown[base + i] = now[i];
          ts.known[base + i] = true;
        }
        break;
      }
    }
    move_to(r, col, now[col].attr);
    put_cell(r, col, now[col]);
  }
  if (!deferred) ts.fresh[r] = false;
  return deferred;
}

// The scroll the program told of, when it fits what the terminal can do: the rows that stay in
// the region are brought up to date where they stand now, then the region scrolls, so that a
// row that arrived just before the scroll is not written once below and again above.
bool scroll_as_told(const Cell* cells) {
  int top = ts.told_top, bottom = ts.told_bottom, k = ts.told_lines;
  int m = k > 0 ? k : -k;
  if (ts.told_mixed || k == 0 || top < 0 || bottom >= SCREEN_ROWS || bottom >= ts.rows ||
      m > bottom - top || !can_scroll(k))
    return false;
  for (int r = k > 0 ? top : top + m; r <= (k > 0 ? bottom - m : bottom); r++)
    draw_row(k > 0 ? r + m : r - m, cells + r * SCREEN_COLS, false);
  // Where the terminal erases in the current colours, those of the rows coming in are set
  // first, so that they come in right.
  const Cell& incoming = cells[(k > 0 ? bottom : top) * SCREEN_COLS + SCREEN_COLS - 1];
  Look look;
  if (ts.caps.bce && ts.colours > 0 && is_blank(incoming, &look)) {
    set_look(look);
    ts.look_attr = incoming.attr;
  }
  if (!scroll_terminal(top, bottom, k)) return false;
  shift_model(top, bottom, k);
  return true;
}

void forget_told_scroll() {
  ts.told_lines = 0;
  ts.told_mixed = false;
}

void on_rows_scrolled(int top, int bottom, int lines) {
  if (!ts.open || lines == 0) return;
  if (ts.told_lines == 0 && !ts.told_mixed) {
    ts.told_top = top;
    ts.told_bottom = bottom;
    ts.told_lines = lines;
  } else if (ts.told_top == top && ts.told_bottom == bottom && (ts.told_lines > 0) == (lines > 0)) {
    ts.told_lines += lines;
  } else {
    ts.told_mixed = true;
  }
}

bool too_small() { return ts.rows < SCREEN_ROWS || ts.cols < SCREEN_COLS; }

void (*small_leave)() = nullptr;

void write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(ts.out_fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{ts.out_fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (w <= 0) break;
    done += size_t(w);
  }
}

void flush_out() {
  write_all(ts.out);
  ts.out.clear();
}

// Everything on the terminal forgotten: the next frame starts from a cleared screen.
void forget_screen() {
  std::memset(ts.known, 0, sizeof ts.known);
  std::memset(ts.fresh, 0, sizeof ts.fresh);
  forget_told_scroll();
  ts.look_known = false;
  ts.look_attr = -1;
  ts.at_row = ts.at_col = -1;
  ts.region_top = 0;
  ts.region_bottom = -2;  // unknown: set again before the next scroll
  ts.shape_shown = -1;
}

void clear_terminal() {
  const Caps& c = ts.caps;
  emit(c.sgr0);
  ts.look = Look{};
  ts.look_attr = -1;
  ts.look_known = ts.colours == 0;  // after a reset there are no colours to know
  if (!c.csr.empty()) {
    emit(full_region());
    ts.region_top = 0;
    ts.region_bottom = -1;
  }
  if (!c.clear.empty())
    emit(c.clear);
  else
    emit(param(c.cup, 0, 0));
  ts.at_row = ts.at_col = -1;
  std::memset(ts.known, 0, sizeof ts.known);
  std::memset(ts.fresh, 0, sizeof ts.fresh);
  forget_told_scroll();
}

void set_cursor_look(int shape) {
  if (shape == ts.shape_shown) return;
  if (shape == 0) {
    emit(ts.caps.civis);
  } else {
    emit(ts.caps.cnorm);
    if (!ts.shape_seq[shape].empty()) emit(ts.shape_seq[shape]);
  }
  ts.shape_shown = shape;
}

void show_cursor(int row, int col, int shape) {
  bool visible = shape != 0 && row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
  if (visible) move_to(row, col);
  set_cursor_look(visible ? (shape == 2 ? 2 : 1) : 0);
}

void show_size_message() {
  clear_terminal();
  char line1[96], line2[96];
  std::snprintf(line1, sizeof line1, "This terminal is %d x %d.", ts.cols, ts.rows);
  std::snprintf(line2, sizeof line2, "Please make it at least %d x %d.", SCREEN_COLS, SCREEN_ROWS);
  const char* text[] = {line1, line2, SMALL_LEAVE_TEXT};
  int top = ts.rows / 2 - 1;
  for (int i = 0; i < 3; i++) {
    int len = int(std::strlen(text[i]));
    int col = len < ts.cols ? (ts.cols - len) / 2 : 0;
    if (top + i < 0 || top + i >= ts.rows) continue;
    emit(param(ts.caps.cup, top + i, col));
    ts.out.append(text[i], size_t(len < ts.cols - col ? len : ts.cols - col));
  }
  ts.at_row = ts.at_col = -1;
  set_cursor_look(0);
  flush_out();
  ts.message_shown = true;
}

// When the blanks left for the text are drawn at the latest (-1: none wait); the timer is set
// to it (on the real clock; with a fake one the wait's deadline does it).
void set_defer_time(int64_t until_us) {
  if (until_us < 0) ts.defer_first_us = -1;
  if (until_us == ts.defer_until_us) return;
  ts.defer_until_us = until_us;
  if (!ts.defer_timer || clock_is_fake()) return;
  itimerspec when{};
  if (until_us >= 0) {
    when.it_value.tv_sec = time_t(until_us / 1000000);
    when.it_value.tv_nsec = long(until_us % 1000000) * 1000;
  }
  timerfd_settime(ts.defer_timer.get(), until_us >= 0 ? TFD_TIMER_ABSTIME : 0, &when, nullptr);
}

void draw(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape) {
  if (cells != ts.last) std::memcpy(ts.last, cells, sizeof ts.last);
  ts.have_cells = true;
  ts.cursor_row = cursor_row;
  ts.cursor_col = cursor_col;
  ts.cursor_shape = cursor_shape;
  if (too_small()) {
    if (!ts.message_shown) show_size_message();
    return;
  }
  if (ts.message_shown) {
    ts.message_shown = false;
    clear_terminal();
  }
  bool any_known = false, all_known = true;
  for (int i = 0; i < SCREEN_CELLS; i++) {
    any_known = any_known || ts.known[i];
    all_known = all_known && ts.known[i];
  }
  if (!any_known) clear_terminal();
  bool deferred = false;
  if (!all_known || std::memcmp(cells, ts.shown, sizeof ts.shown) != 0) {
    if (any_known && !scroll_as_told(cells)) scroll_moved_rows(cells);
    // Rows that begin their changes in the colours the terminal has now go first: a frame of
    // two kinds of change (a typed character, the editor's info line) switches colours once.
    bool done[SCREEN_ROWS] = {};
    for (int pass = 0; pass < 2; pass++)
      for (int r = 0; r < SCREEN_ROWS; r++) {
        if (done[r]) continue;
        const Cell* now = cells + r * SCREEN_COLS;
        int c = 0;
        while (c < SCREEN_COLS && cell_ok(r * SCREEN_COLS + c, now[c])) c++;
        if (c == SCREEN_COLS) {
          done[r] = true;
          continue;
        }
        if (pass == 0 && now[c].attr != ts.look_attr) continue;
        deferred = draw_row(r, now, true) || deferred;
        done[r] = true;
      }
  }
  forget_told_scroll();
  show_cursor(cursor_row, cursor_col, cursor_shape);
  flush_out();
  if (!deferred) {
    set_defer_time(-1);
    return;
  }
  int64_t now = clock_now_us();
  if (ts.defer_first_us < 0) ts.defer_first_us = now;
  set_defer_time(std::min(now + DEFER_QUIET_US, ts.defer_first_us + DEFER_LONGEST_US));
}

// The blanks left for the text are drawn once it has paused (called on every pass of the wait).
void draw_deferred(void*) {
  if (ts.defer_until_us < 0 || clock_now_us() < ts.defer_until_us) return;
  set_defer_time(-1);
  if (!ts.open || ts.suspended || !ts.have_cells) return;
  ts.no_defer = true;
  draw(ts.last, ts.cursor_row, ts.cursor_col, ts.cursor_shape);
  ts.no_defer = false;
}

int64_t deferred_deadline(void*) { return ts.defer_until_us; }

void on_defer_timer(void*, short) {
  uint64_t expirations;
  ssize_t ignored = read(ts.defer_timer.get(), &expirations, sizeof expirations);
  (void)ignored;
}

void drain_wake() {
  char buf[64];
  while (ts.wake_read && read(ts.wake_read.get(), buf, sizeof buf) > 0) {
  }
}

void read_size() {
  winsize ws{};
  if (ioctl(ts.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    ts.rows = ws.ws_row;
    ts.cols = ws.ws_col;
  } else {
    int r = tigetnum("lines"), c = tigetnum("cols");
    ts.rows = r > 0 ? r : SCREEN_ROWS;
    ts.cols = c > 0 ? c : SCREEN_COLS;
  }
}

void apply_resize() {
  read_size();
  forget_screen();
  ts.message_shown = false;
  prepare_reset_bytes();
  restore_armed = ts.open && !ts.suspended;
}

// An ending taken later, at this pass of the wait: the hook, the terminal given back, then the
// signal's own end.
void end_on_signal() {
  const int sig = ending_signal;
  std::string (*hook)() = ending_hook;
  ending_hook = nullptr;
  const std::string said = hook ? hook() : "";
  alarm(0);
  sigaction(SIGALRM, &old_alarm, nullptr);
  terminal_close();
  if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
  raise_as_default(sig);
  std::_Exit(128 + sig);  // not reached: the default action ends the program
}

void handle_resize() {
  if (ending_signal) end_on_signal();
  drain_wake();
  if (!resize_pending) return;
  resize_pending = 0;
  if (!ts.open || ts.suspended) return;
  apply_resize();
  if (ts.have_cells)
    draw(ts.last, ts.cursor_row, ts.cursor_col, ts.cursor_shape);
  else if (too_small())
    show_size_message();
}

void on_wake(void*, short) { handle_resize(); }

void close_at_exit() { terminal_close(); }

// Out of memory: the terminal back at once with the bytes prepared for the signal handlers
// (nothing may be allocated now), and the close at exit writes nothing more.
void restore_for_out_of_memory() {
  restore_from_handler();
  ts.suspended = true;
}

void backend_present(const Cell* cells, int row, int col, int shape) {
  terminal_present(cells, row, col, shape);
}

const DisplayBackend BACKEND = {backend_present, terminal_beep, terminal_suspend, terminal_resume,
                                terminal_close};

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Wrapping at the last column is switched off where the terminal would otherwise scroll when
// the bottom-right cell is written.
bool wrap_off() { return ts.caps.am && !ts.caps.xenl && !ts.caps.rmam.empty(); }

// The program's own modes of the terminal: the alternate screen, bracketed paste, and no
// wrapping where that is needed.
std::string entering_modes() {
  std::string s = ts.caps.smcup + PASTE_MODE_ON;
  if (wrap_off()) s += ts.caps.rmam;
  if (!ts.charset.utf8) s += ts.caps.enacs;  // makes the line-drawing set reachable
  return s;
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
  const TerminalCharset charset = take_locale();
  const char* name = type ? type : std::getenv("TERM");
  if (!name || !*name) return fail(error, "TERM is not set, so the terminal type is unknown.");
  termios saved;
  if (tcgetattr(in_fd, &saved) != 0)
    return fail(error, std::string("Cannot read the terminal's settings: ") + std::strerror(errno));

  const std::string advice = " Set TERM to the type of your terminal (xterm-256color, say).";
  TERMINAL* previous = cur_term;
  int setup_error = 0;
  if (setupterm(name, out_fd, &setup_error) != OK) {
    set_curterm(previous);
    return fail(error, std::string("The terminal type \"") + name +
                           "\" is unknown here (no terminfo entry for it)." + advice);
  }
  TERMINAL* term = cur_term;
  if (capability("cup").empty()) {
    // A terminal that cannot place the cursor (TERM=dumb) would show the screen as one line.
    del_curterm(term);
    set_curterm(previous);
    return fail(error, std::string("The terminal type \"") + name +
                           "\" cannot place the cursor, so the screen cannot be shown." + advice);
  }

  restore_armed = 0;
  install_handlers();
  ts = Terminal{};
  ts.term = term;
  ts.in_fd = in_fd;
  ts.out_fd = out_fd;
  ts.saved = saved;
  read_caps();
  ts.charset = charset;
  ts.glyphs = glyph_bytes(charset, ts.caps.acs);
  keyboard_set_charset(charset);

  // Raw input: no flow control, no CR mapping, no signals from keys, reads that return at
  // once; raw output, so that a line feed only moves down.
  termios t = saved;
  t.c_iflag &=
      ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(in_fd, TCSANOW, &t);
  ts.program = t;

  setup_colours();
  std::string ss = capability("Ss");
  if (!ss.empty()) {
    ts.shape_seq[1] = param(ss, 3);  // blinking underline, as on a PC
    ts.shape_seq[2] = param(ss, 1);
    ts.shape_reset = capability("Se");
  }

  signal_termios = saved;
  signal_program_termios = t;
  signal_in_fd = in_fd;
  signal_out_fd = out_fd;
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    ts.wake_read.reset(wake[0]);
    ts.wake_write.reset(wake[1]);
  }
  signal_wake_fd = ts.wake_write ? ts.wake_write.get() : -1;
  resize_pending = 0;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(close_at_exit);
    at_exit_registered = true;
  }
  set_out_of_memory_restore(restore_for_out_of_memory);
  if (ts.wake_read) {
    WaitSource source;
    source.fd = ts.wake_read.get();
    source.events = POLLIN;
    source.ready = on_wake;
    ts.wait_id = wait_add(source);
  }
  // The blanks left for the text are drawn by a timer: the frame that leaves them is made just
  // before the wait blocks, when its time-out is already chosen.
  ts.defer_timer.reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (ts.defer_timer) {
    WaitSource timer;
    timer.fd = ts.defer_timer.get();
    timer.events = POLLIN;
    timer.ready = on_defer_timer;
    timer.deadline = deferred_deadline;
    timer.service = draw_deferred;
    ts.defer_wait_id = wait_add(timer);
  }
  ts.open = true;
  display_set_scroll_listener(on_rows_scrolled);
  const std::string entering = entering_modes();
  entering_length = entering.size() < sizeof entering_bytes ? entering.size() : 0;
  std::memcpy(entering_bytes, entering.data(), entering_length);
  stopped = 0;
  emit(entering);
  flush_out();
  apply_resize();
  return true;
}

void terminal_close() {
  if (!ts.open) return;
  set_out_of_memory_restore(nullptr);
  restore_armed = 0;
  if (!ts.suspended) {
    ts.out = leaving_bytes();
    flush_out();
  }
  tcsetattr(ts.in_fd, TCSANOW, &ts.saved);
  wait_remove(ts.wait_id);
  wait_remove(ts.defer_wait_id);
  display_set_scroll_listener(nullptr);
  signal_wake_fd = -1;  // before the pipe goes, which the reset below closes
  remove_handlers();
  if (ts.term) {
    if (cur_term == ts.term) set_curterm(nullptr);
    del_curterm(ts.term);
  }
  ts = Terminal{};
}

// The child gets the terminal cooked, with plain modes and the cursor showing, but the screen
// stays as it was: what was shown last (the loading text) stays in view until the child draws.
// Keys are not echoed: typed at this terminal while the child's window has the keyboard, they
// would be written over the screen (they are dropped when the screen is taken back).
void terminal_suspend() {
  if (!ts.open || ts.suspended) return;
  restore_armed = 0;
  const Caps& c = ts.caps;
  ts.out = c.sgr0 + full_region() + c.cnorm + ts.shape_reset + PASTE_MODE_OFF;
  if (wrap_off()) ts.out += c.smam;
  flush_out();
  termios quiet = ts.saved;
  quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL);
  tcsetattr(ts.in_fd, TCSANOW, &quiet);
  ts.suspended = true;
  set_defer_time(-1);
}

void terminal_resume() {
  if (!ts.open || !ts.suspended) return;
  tcsetattr(ts.in_fd, TCSANOW, &ts.program);
  ts.suspended = false;
  resize_pending = 0;
  drain_wake();
  // The child may have left the alternate screen or changed anything: start afresh. Lines it
  // wrote on the shell's screen go first (leaving puts the cursor back where this program
  // started there), so that they are not found there after Quit.
  if (!ts.caps.rmcup.empty()) emit(ts.caps.rmcup + capability("ed"));
  emit(entering_modes());
  flush_out();
  apply_resize();
  if (ts.have_cells) draw(ts.last, ts.cursor_row, ts.cursor_col, ts.cursor_shape);
}

bool terminal_is_open() { return ts.open; }

int terminal_input_fd() { return ts.open ? ts.in_fd : -1; }

size_t terminal_read(uint8_t* buf, size_t cap) {
  if (!ts.open || ts.suspended || cap == 0) return 0;
  if (resize_pending || ending_signal) handle_resize();
  ssize_t r = read(ts.in_fd, buf, cap);
  // Keys typed while the screen is hidden behind the request to enlarge it would act on
  // what nobody can see: they are dropped. Esc alone and Ctrl-C leave, as the request says,
  // for a terminal that cannot be made larger.
  if (r > 0 && too_small()) {
    const bool esc = buf[r - 1] == 0x1B;  // the Esc key; a sequence would go on after it
    if (esc || std::memchr(buf, 0x03, size_t(r))) {
      if (small_leave) small_leave();
      terminal_close();
      std::exit(0);
    }
    return 0;
  }
  return r > 0 ? size_t(r) : 0;
}

void terminal_set_leave_when_small(void (*fn)()) { small_leave = fn; }

void terminal_set_ending_hook(std::string (*hook)()) { ending_hook = hook; }

void terminal_present(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape) {
  if (!ts.open || ts.suspended || !cells) return;
  if (resize_pending || ending_signal) handle_resize();
  draw(cells, cursor_row, cursor_col, cursor_shape);
}

void terminal_invalidate() {
  if (!ts.open) return;
  forget_screen();
}

void terminal_beep() {
  if (!ts.open || ts.suspended) return;
  ts.out += ts.caps.bel;
  flush_out();
}

bool terminal_has_colour() { return ts.colours > 0; }
int terminal_colour_count() { return ts.colours; }

const DisplayBackend* terminal_backend() { return &BACKEND; }
