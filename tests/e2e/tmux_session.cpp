// The end-to-end tests' tmux driver and the reader of `capture-pane -p -e` output.
#include "tests/e2e/tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// A quote inside single quotes can't be escaped, so each one closes the quoting, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. Nested calls are fine and start() relies on
// that, one level for each shell that will read the string.
std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string run_command(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output has been read to its end by now, so the command can't be stuck on a full pipe while
  // pclose waits for it.
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

bool have_tmux() {
  int st = 0;
  run_command("tmux -V", &st);
  return st == 0;
}

std::string terminal_capability(const std::string& term, const std::string& cap) {
  int st = 0;
  std::string s = run_command("tput -T " + shell_quote(term) + " " + shell_quote(cap), &st);
  // run_command mixes stderr into the output, so on failure `s` may hold tput's error message and
  // has to be dropped.
  return st == 0 ? s : "";
}

namespace {

// Several sessions of one test program each get their own server.
int session_count = 0;

using Clock = std::chrono::steady_clock;

// The condition is tested before the clock, so it gets at least one try even with a timeout of 0.
// Time spent inside `ok` counts towards the timeout but isn't cut short.
bool poll_until(const std::function<bool()>& ok, int timeout_ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ok()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TmuxSession::TmuxSession() {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one of them.
  socket_ = "wb-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++session_count);
  conf_ = "/tmp/" + socket_ + ".conf";
  status_file_ = "/tmp/" + socket_ + ".status";
  output_file_ = "/tmp/" + socket_ + ".out";
  paste_file_ = "/tmp/" + socket_ + ".paste";
  socket_path_ = "/tmp/" + socket_ + ".sock";
}

TmuxSession::~TmuxSession() {
  // This has to come before the removals, as the client finds the server through the socket file.
  run_command(base() + " kill-server");
  std::remove(conf_.c_str());
  std::remove(status_file_.c_str());
  std::remove(output_file_.c_str());
  std::remove(paste_file_.c_str());
  std::remove(socket_path_.c_str());  // tmux leaves its socket behind
}

std::string TmuxSession::base() const {
  return "tmux -S " + shell_quote(socket_path_) + " -f " + shell_quote(conf_);
}

bool TmuxSession::start(const std::string& term, const std::string& command, const std::string& dir,
                        bool record_status) {
  // The temporary stream closes at the end of this statement, so the settings are complete on disk
  // before new-session starts the server, which reads them only then.
  std::ofstream(conf_) << "set -s escape-time 0\n"
                       << "set -g default-terminal " << term << "\n"
                       << "set -g remain-on-exit on\n"
                       << "set -g status off\n";
  // Files left from an earlier run would otherwise be taken for this program's status and output.
  std::remove(status_file_.c_str());
  std::remove(output_file_.c_str());
  std::string pane_command = command;
  if (record_status)
    pane_command = "sh -c " + shell_quote(command + "; echo $? > " + shell_quote(status_file_));
  std::string where = dir.empty() ? "" : " -c " + shell_quote(dir);
  // pipe-pane in the same tmux command runs before the server reads the pane's first output.
  int st = 0;
  // The result tells whether tmux made the session, not how the command fared: a program that
  // fails at once still gives true here. The UTF-8 locale lets tmux handle non-ASCII text, and the
  // escaped semicolon passes through sh to separate the two tmux commands.
  run_command("LC_ALL=C.UTF-8 " + base() + " new-session -d -s e2e -x 80 -y 25" + where + " " +
                  shell_quote(pane_command) + " \\; pipe-pane -t e2e -o " +
                  shell_quote("cat > " + shell_quote(output_file_)),
              &st);
  return st == 0;
}

void TmuxSession::send(const std::string& key, bool literal) {
  // Without -l tmux looks the string up as a key name, so "Enter" presses the key; with it the
  // five letters are typed.
  run_command(base() + " send-keys -t e2e " + (literal ? "-l " : "") + shell_quote(key));
}

void TmuxSession::paste(const std::string& text) {
  std::ofstream(paste_file_, std::ios::binary) << text;
  // The text goes through a file because a long paste would not fit in a command-line argument. -d
  // deletes the buffer once it is pasted.
  run_command(base() + " load-buffer -b e2e " + shell_quote(paste_file_) +
              " \\; paste-buffer -p -d -b e2e -t e2e");
}

std::string TmuxSession::capture(bool escapes) {
  return run_command(base() + " capture-pane -t e2e -p" + (escapes ? " -e -N" : ""));
}

Pane TmuxSession::screen() {
  Pane pane = parse_pane(capture(true));
  int width = std::atoi(format("#{pane_width}").c_str()),
      height = std::atoi(format("#{pane_height}").c_str());
  // The capture ends in a newline, after which parse_pane opens one more, empty row: 25 lines give
  // 26 rows, cut back to 25 here.
  pane.resize(size_t(height));
  for (std::vector<PaneCell>& row : pane)
    if (int(row.size()) < width) row.resize(size_t(width), PaneCell{" ", 0x07});
  return pane;
}

void TmuxSession::resize(int cols, int rows) {
  run_command(base() + " resize-window -t e2e -x " + std::to_string(cols) + " -y " +
              std::to_string(rows));
}

std::string TmuxSession::format(const std::string& f) {
  std::string s = run_command(base() + " display-message -t e2e -p " + shell_quote(f));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& ok, bool escapes,
                           int timeout_ms) {
  return poll_until([&] { return ok(capture(escapes)); }, timeout_ms);
}

bool TmuxSession::wait_for_text(const std::string& text, int timeout_ms) {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, false,
                  timeout_ms);
}

bool TmuxSession::wait_until_dead(int timeout_ms) {
  // This relies on remain-on-exit: without it the pane would vanish with its program and could no
  // longer be asked.
  return poll_until([&] { return format("#{pane_dead}") == "1"; }, timeout_ms);
}

std::string TmuxSession::output() const {
  std::ifstream in(output_file_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// sh writes the number after the command ends, so call wait_until_dead() first.
std::string TmuxSession::exit_status() const {
  std::ifstream in(status_file_);
  std::string s;
  std::getline(in, s);
  return s;
}

namespace {

// An ANSI colour number (0-15 or a 256-colour index below 16) as a DOS colour.
int dos_colour(int ansi) {
  // ANSI has red in bit 0 and blue in bit 2, DOS the other way round, so the table swaps these
  // bits: 1 becomes 4, 3 becomes 6. Bit 3, brightness, is kept, so 9 becomes 12.
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[ansi & 7] + (ansi & 8);
}

}  // namespace

Pane parse_pane(const std::string& s) {
  Pane pane(1);
  // These live outside the loop and survive a newline, since a colour stays in force until a later
  // sequence changes it.
  int fg = 7, bg = 0;
  bool bold = false, reverse = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) j++;
      // Sequences with another final byte are skipped without effect. An unfinished one leaves `j`
      // at the end of the text, which ends the loop.
      if (j < s.size() && s[j] == 'm') {
        std::vector<int> ps;
        std::stringstream body(s.substr(i + 2, j - i - 2));
        std::string item;
        while (std::getline(body, item, ';')) ps.push_back(item.empty() ? 0 : std::stoi(item));
        // A bare ESC[m means reset, the same as ESC[0m.
        if (ps.empty()) ps.push_back(0);
        for (size_t k = 0; k < ps.size(); k++) {
          int p = ps[k];
          if (p == 0)
            fg = 7, bg = 0, bold = false, reverse = false;
          else if (p == 1)
            bold = true;
          else if (p == 22)
            bold = false;
          else if (p == 7)
            reverse = true;
          else if (p == 27)
            reverse = false;
          else if (p >= 30 && p <= 37)
            fg = p - 30;
          else if (p == 39)
            fg = 7;
          else if (p >= 40 && p <= 47)
            bg = p - 40;
          else if (p == 49)
            bg = 0;
          else if (p >= 90 && p <= 97)
            fg = p - 90 + 8;
          else if (p >= 100 && p <= 107)
            bg = p - 100 + 8;
          else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (p == 38 ? fg : bg) = ps[k + 2];
            // Steps over the 5 and the index, which would otherwise be read as attributes of their
            // own: in 38;5;1 the 1 would turn on bold.
            k += 2;
          }
        }
      }
      i = j + 1;
      continue;
    }
    if (c == '\n') {
      pane.emplace_back();
      i++;
      continue;
    }
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    PaneCell cell;
    cell.ch = s.substr(i, len);
    // The swap comes before bold is applied, so bold brightens the colour actually shown in front.
    // Bold 33 on 44 gives 1 * 16 + (6 | 8) = 0x1E; the default colours reversed give 0x70.
    int shown_fg = reverse ? bg : fg, shown_bg = reverse ? fg : bg;
    cell.attr =
        (dos_colour(shown_bg) & 7) * 16 + (dos_colour(shown_fg) | (bold && shown_fg < 8 ? 8 : 0));
    pane.back().push_back(cell);
    i += len;
  }
  return pane;
}

std::string capture_line(const std::string& capture, int row) {
  std::istringstream lines(capture);
  std::string line;
  for (int r = 0; std::getline(lines, line); r++)
    if (r == row) return line;
  return "";
}

const PaneCell* pane_cell(const Pane& pane, int row, int col) {
  if (row < 0 || row >= int(pane.size()) || col < 0 || col >= int(pane[size_t(row)].size()))
    return nullptr;
  // The pointer refers into `pane` and is good only while that pane lives unchanged.
  return &pane[size_t(row)][size_t(col)];
}

std::string pane_text(const Pane& pane, int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; c++)
    if (const PaneCell* cell = pane_cell(pane, row, c)) s += cell->ch;
  return s;
}

std::vector<int> pane_attrs(const Pane& pane, int row, int col, int n) {
  std::vector<int> attrs;
  for (int c = col; c < col + n; c++) {
    const PaneCell* cell = pane_cell(pane, row, c);
    // Cells off the pane keep their place, so entry `i` belongs to column `col + i`; -1 can't be
    // mistaken for an attribute from parse_pane, which is never negative.
    attrs.push_back(cell ? cell->attr : -1);
  }
  return attrs;
}

void expect_cells(const Pane& pane, const std::vector<CellExpect>& cells) {
  for (const CellExpect& e : cells) {
    const PaneCell* c = pane_cell(pane, e.row, e.col);
    if (!c) {
      ADD_FAILURE() << "no cell at " << e.row << "," << e.col;
      continue;
    }
    // Both checks let the test go on, so one run reports every wrong cell.
    EXPECT_EQ(c->ch, e.ch) << "at " << e.row << "," << e.col;
    EXPECT_EQ(c->attr, e.attr) << "at " << e.row << "," << e.col;
  }
}
