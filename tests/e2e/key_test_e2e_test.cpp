// End to end in tmux: `workbench --keys` in a real terminal, every key of the program sent by
// its tmux name and the code shown checked, and the drawn screen (framed window, shadow,
// colours) read back with `capture-pane -p -e`, on a 16-colour and on an 8-colour terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string program_path() {
  if (const char* p = std::getenv("WORKBENCH_E2E_PROGRAM")) return p;
  return WB_WORKBENCH;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

bool have_tmux() {
  int st = 0;
  run("tmux -V", &st);
  return st == 0;
}

// One tmux server of our own, with no escape-time so that tmux passes ESC on at once.
class Tmux {
 public:
  Tmux() {
    socket_ = "wb-e2e-" + std::to_string(getpid());
    conf_ = "/tmp/" + socket_ + ".conf";
  }
  ~Tmux() {
    run(base() + " kill-server");
    std::remove(conf_.c_str());
  }
  bool start(const std::string& term, const std::string& command) {
    std::ofstream(conf_) << "set -s escape-time 0\n"
                         << "set -g default-terminal " << term << "\n"
                         << "set -g remain-on-exit on\n"
                         << "set -g status off\n";
    int st = 0;
    run("LC_ALL=C.UTF-8 " + base() + " new-session -d -s e2e -x 80 -y 25 " + quote(command), &st);
    return st == 0;
  }
  void send(const std::string& key, bool literal = false) {
    run(base() + " send-keys -t e2e " + (literal ? "-l " : "") + quote(key));
  }
  std::string capture(bool escapes) {
    return run(base() + " capture-pane -t e2e -p" + (escapes ? " -e" : ""));
  }
  void resize(int cols, int rows) {
    run(base() + " resize-window -t e2e -x " + std::to_string(cols) + " -y " +
        std::to_string(rows));
  }
  std::string format(const std::string& f) {
    std::string s = run(base() + " display-message -t e2e -p " + quote(f));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // Polls the pane until `ok` holds for its text, or about five seconds pass.
  bool wait_for(const std::function<bool(const std::string&)>& ok) {
    for (int i = 0; i < 250; i++) {
      if (ok(capture(false))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string base() const { return "tmux -L " + socket_ + " -f " + quote(conf_); }
  std::string socket_, conf_;
};

// The pane's text and colours, one cell per character, rebuilt from capture-pane -e.
// Colours are DOS attributes: bright (or bold) foreground + 8, background * 16.
struct PaneCell {
  std::string ch;  // UTF-8
  int attr = 0x07;
};
using Pane = std::vector<std::vector<PaneCell>>;

int dos_colour(int curses_colour) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[curses_colour & 7] + (curses_colour & 8);
}

Pane parse_pane(const std::string& s) {
  Pane pane(1);
  int fg = 7, bg = 0;
  bool bold = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) j++;
      if (j < s.size() && s[j] == 'm') {
        std::vector<int> ps;
        std::stringstream body(s.substr(i + 2, j - i - 2));
        std::string item;
        while (std::getline(body, item, ';')) ps.push_back(item.empty() ? 0 : std::stoi(item));
        if (ps.empty()) ps.push_back(0);
        for (size_t k = 0; k < ps.size(); k++) {
          int p = ps[k];
          if (p == 0)
            fg = 7, bg = 0, bold = false;
          else if (p == 1)
            bold = true;
          else if (p == 22)
            bold = false;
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
    int f = dos_colour(fg) | (bold && fg < 8 ? 8 : 0);
    cell.attr = (dos_colour(bg) & 7) * 16 + f;
    pane.back().push_back(cell);
    i += len;
  }
  return pane;
}

const PaneCell* at(const Pane& pane, int row, int col) {
  if (row < 0 || row >= int(pane.size()) || col < 0 || col >= int(pane[size_t(row)].size()))
    return nullptr;
  return &pane[size_t(row)][size_t(col)];
}

// The key-test screen as drawn: a double frame around rows 2-20, columns 3-74, bright white on
// blue; its shadow (attribute 7) on the two columns to its left and the row below it; the
// desktop in shade characters, grey on blue; a black-on-grey title row; a yellow header.
void check_screen(const Pane& pane, const std::string& term) {
  SCOPED_TRACE("TERM=" + term);
  struct Expect {
    int row, col;
    const char* ch;
    int attr;
  };
  const Expect cells[] = {
      {2, 3, "\xe2\x95\x94", 0x1F},    // ╔ the frame's corners
      {2, 74, "\xe2\x95\x97", 0x1F},   // ╗
      {20, 3, "\xe2\x95\x9a", 0x1F},   // ╚
      {20, 74, "\xe2\x95\x9d", 0x1F},  // ╝
      {2, 10, "\xe2\x95\x90", 0x1F},   // ═
      {10, 3, "\xe2\x95\x91", 0x1F},   // ║
      {2, 36, " ", 0x1F},              // the title " Keys "
      {2, 37, "K", 0x1F},
      {3, 8, "#", 0x1E},              // the yellow header
      {10, 40, " ", 0x1F},            // inside
      {1, 0, "\xe2\x96\x91", 0x17},   // ░ the desktop
      {3, 75, "\xe2\x96\x91", 0x17},  // right of the box: no shadow there
      {2, 2, "\xe2\x96\x91", 0x17},   // left of the top row: no shadow either
      {3, 1, "\xe2\x96\x91", 0x07},   // the shadow's two columns on the left
      {12, 2, "\xe2\x96\x91", 0x07},
      {21, 1, "\xe2\x96\x91", 0x07},  // and its row below
      {21, 3, "\xe2\x96\x91", 0x07},
      {21, 72, "\xe2\x96\x91", 0x07},  // to two short of the right edge
      {21, 73, "\xe2\x96\x91", 0x17},
      {22, 1, "\xe2\x96\x91", 0x17},
      {0, 31, "w", 0x70},  // the title row
      {24, 1, "P", 0x30},  // the status row
  };
  for (const Expect& e : cells) {
    const PaneCell* c = at(pane, e.row, e.col);
    ASSERT_NE(c, nullptr) << e.row << "," << e.col;
    EXPECT_EQ(c->ch, e.ch) << "at " << e.row << "," << e.col;
    EXPECT_EQ(c->attr, e.attr) << "at " << e.row << "," << e.col;
  }
}

// The newest history line: "<number> <code> <name> <bytes>" inside the frame.
bool line_for(const std::string& text, int number, std::string* code) {
  std::istringstream lines(text);
  std::string line;
  const std::string bar = "\xe2\x95\x91";  // ║
  while (std::getline(lines, line)) {
    size_t a = line.find(bar);
    if (a == std::string::npos) continue;
    std::istringstream fields(line.substr(a + bar.size()));
    std::string n, c;
    if (!(fields >> n >> c)) continue;
    if (n == std::to_string(number)) {
      *code = c;
      return true;
    }
  }
  return false;
}

class KeyTestE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    struct stat st;
    ASSERT_EQ(stat(program_path().c_str(), &st), 0) << program_path() << " was not built";
  }
  // The program runs under sh, which writes its exit status to `status_file` (tmux's own
  // record of it is not always ready when the pane is seen dead).
  void start(const std::string& term, bool through_shell = false) {
    std::string command = program_path() + " --keys";
    if (through_shell)
      command = "sh -c " + quote(quote(program_path()) + " --keys; echo $? > " + status_file);
    ASSERT_TRUE(tmux.start(term, command));
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Bytes sent") != std::string::npos;
    })) << tmux.capture(false);
  }
  void TearDown() override { std::remove(status_file.c_str()); }
  Tmux tmux;
  std::string status_file = "/tmp/wb-e2e-" + std::to_string(getpid()) + ".status";
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

struct KeyCase {
  const char* key;  // tmux's name, or literal text
  int code;         // -1: shown as no key
  bool literal = false;
};

const std::vector<KeyCase> KEYS = {
    {"BSpace", 8},
    {"C-h", 8},
    {"Tab", 9},
    {"Enter", 13},
    {"C-j", 10},
    {"Escape", 27},
    {"C-d", 4},
    {"C-w", 23},
    {"C-z", 26},
    {"C-c", 3},
    {"C-s", 19},
    {"C-q", 17},
    {"C-a", 1},
    {"Space", 32},
    {"a", 'a'},
    {"Z", 'Z'},
    {"F1", 315},
    {"F2", 316},
    {"F3", 317},
    {"F4", 318},
    {"F5", 319},
    {"F6", 320},
    {"F7", 321},
    {"F8", 322},
    {"F9", 323},
    {"F10", 324},
    {"Home", 327},
    {"Up", 328},
    {"PPage", 329},
    {"Left", 331},
    {"Right", 333},
    {"End", 335},
    {"Down", 336},
    {"NPage", 337},
    {"IC", 338},
    {"DC", 339},
    {"C-Left", 371},
    {"C-Right", 372},
    {"C-End", 373},
    {"C-NPage", 374},
    {"C-Home", 375},
    {"C-PPage", 388},
    {"C-Up", 397},
    {"C-Down", 401},
    {"M-p", 281},
    {"M-s", 287},
    {"M-x", 301},
    {"M-c", 302},
    {"M-m", 306},
    {"M-P", 281},
    {"M-q", 272},
    {"M-a", 286},
    {"M-z", 300},
    {"BTab", 271},
    {"S-F1", 340},
    {"\xc3\xa9", 0x82, true},      // é
    {"\xe2\x94\x80", 0xC4, true},  // ─
    {"\xe2\x82\xac", -1, true},    // € is not in CP437
};

TEST_F(KeyTestE2e, EveryKeyBecomesItsCodeAndTwoEscLeave) {
  start("tmux-256color", true);
  check_screen(parse_pane(tmux.capture(true)), "tmux-256color");
  EXPECT_EQ(tmux.format("#{mouse_any_flag}"), "0");  // nothing asks for mouse reports
  EXPECT_EQ(tmux.format("#{alternate_on}"), "1");

  int number = 0;
  for (const KeyCase& k : KEYS) {
    SCOPED_TRACE(k.key);
    tmux.send(k.key, k.literal);
    number++;
    std::string code;
    ASSERT_TRUE(tmux.wait_for([&](const std::string& s) { return line_for(s, number, &code); }))
        << tmux.capture(false);
    EXPECT_EQ(code, k.code < 0 ? std::string("-") : std::to_string(k.code));
  }

  tmux.send("Escape");
  number++;
  std::string code;
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) { return line_for(s, number, &code); }));
  EXPECT_EQ(code, "27");
  EXPECT_EQ(tmux.format("#{pane_dead}"), "0");  // one Esc alone does not leave
  tmux.send("Escape");
  for (int i = 0; i < 250 && tmux.format("#{pane_dead}") != "1"; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmux.format("#{pane_dead}"), "1");
  EXPECT_EQ(read_file(status_file), "0");
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");  // the shell's screen is back
}

TEST_F(KeyTestE2e, EightColourTerminalShowsTheSameScreen) {
  start("screen");  // 8 colours, 64 pairs: bright foregrounds come out bold
  check_screen(parse_pane(tmux.capture(true)), "screen");
}

TEST_F(KeyTestE2e, SmallWindowAsksToEnlargeAndResizeRepaints) {
  start("tmux-256color");
  tmux.resize(60, 20);
  EXPECT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Please make it at least 80 x 25") != std::string::npos &&
           s.find("Bytes sent") == std::string::npos;
  })) << tmux.capture(false);
  tmux.resize(100, 30);
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Bytes sent") != std::string::npos;
  })) << tmux.capture(false);
  check_screen(parse_pane(tmux.capture(true)), "tmux-256color, 100 x 30");
}

TEST_F(KeyTestE2e, TerminatedProgramGivesTheScreenBack) {
  start("tmux-256color");
  std::string pid = tmux.format("#{pane_pid}");
  ASSERT_FALSE(pid.empty());
  run("kill -TERM " + pid);
  for (int i = 0; i < 250 && tmux.format("#{pane_dead}") != "1"; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmux.format("#{pane_dead}"), "1");
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

}  // namespace
