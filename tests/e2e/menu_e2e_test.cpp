// End to end in tmux: the menu demonstration in a real terminal. A pull-down is opened from
// the bar and moved in, and the screen is read back with `capture-pane -p -e` as a person
// would see it: the frame and title, the radio mark, the highlighted item, the drop shadow,
// the lit bar entry and the description on the status line; then Right closes the pull-down
// and moves the bar, and Esc leaves with the terminal given back.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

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

// A tmux server of our own, passing ESC on at once.
class Tmux {
 public:
  Tmux() : socket_("wb-menu-e2e-" + std::to_string(getpid())), conf_("/tmp/" + socket_ + ".conf") {}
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
  void send(const std::string& key) { run(base() + " send-keys -t e2e " + quote(key)); }
  std::string capture(bool escapes) {
    return run(base() + " capture-pane -t e2e -p" + (escapes ? " -e" : ""));
  }
  std::string format(const std::string& f) {
    std::string s = run(base() + " display-message -t e2e -p " + quote(f));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  bool wait_for(const std::function<bool(const std::string&)>& ok, bool escapes = false) {
    for (int i = 0; i < 250; i++) {
      if (ok(capture(escapes))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string base() const { return "tmux -L " + socket_ + " -f " + quote(conf_); }
  std::string socket_, conf_;
};

// The pane as cells of a UTF-8 character and a DOS attribute (bold counts as bright).
struct PaneCell {
  std::string ch;
  int attr = 0x07;
};
using Pane = std::vector<std::vector<PaneCell>>;

int dos_colour(int c) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[c & 7] + (c & 8);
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
          if (p == 0) fg = 7, bg = 0, bold = false;
          else if (p == 1) bold = true;
          else if (p == 22) bold = false;
          else if (p >= 30 && p <= 37) fg = p - 30;
          else if (p == 39) fg = 7;
          else if (p >= 40 && p <= 47) bg = p - 40;
          else if (p == 49) bg = 0;
          else if (p >= 90 && p <= 97) fg = p - 90 + 8;
          else if (p >= 100 && p <= 107) bg = p - 100 + 8;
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
    cell.attr = (dos_colour(bg) & 7) * 16 + (dos_colour(fg) | (bold && fg < 8 ? 8 : 0));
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

std::string row_text(const Pane& pane, int row, int col, int n) {
  std::string s;
  for (int c = col; c < col + n; c++)
    if (const PaneCell* cell = at(pane, row, c)) s += cell->ch;
  return s;
}

const char* const SHADE = "\xe2\x96\x92";  // ▒, the background's fill

struct Expect {
  int row, col;
  const char* ch;
  int attr;
};

void check(const Pane& pane, const std::vector<Expect>& cells) {
  for (const Expect& e : cells) {
    const PaneCell* c = at(pane, e.row, e.col);
    ASSERT_NE(c, nullptr) << e.row << "," << e.col;
    EXPECT_EQ(c->ch, e.ch) << "at " << e.row << "," << e.col;
    EXPECT_EQ(c->attr, e.attr) << "at " << e.row << "," << e.col;
  }
}

class MenuE2e : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    int st = 0;
    run("tmux -V", &st);
    if (st != 0) GTEST_SKIP() << "tmux is not installed";
    struct stat s;
    ASSERT_EQ(stat(WB_MENU_DEMO, &s), 0) << WB_MENU_DEMO << " was not built";
    std::string command = "sh -c " + quote(quote(WB_MENU_DEMO) + "; echo $? > " + status_file);
    ASSERT_TRUE(tmux.start(GetParam(), command));
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
      return s.find("Menu demonstration") != std::string::npos &&
             s.find("Choose the controller family.") != std::string::npos;
    })) << tmux.capture(false);
  }
  void TearDown() override { std::remove(status_file.c_str()); }
  Tmux tmux;
  std::string status_file = "/tmp/wb-menu-e2e-" + std::to_string(getpid()) + ".status";
};

TEST_P(MenuE2e, PulldownAsAPersonSeesIt) {
  tmux.send("Enter");
  tmux.send("Down");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Work with the 730 Controller") != std::string::npos;
  })) << tmux.capture(false);
  Pane pane = parse_pane(tmux.capture(true));
  EXPECT_EQ(row_text(pane, 2, 8, 10), " PRODUCTS ");
  EXPECT_EQ(row_text(pane, 4, 3, 21), " 730 Controller      ");
  check(pane, {
      {2, 2, "\xe2\x94\x8c", 0x70},  {2, 24, "\xe2\x94\x90", 0x70},   // ┌ ┐
      {10, 2, "\xe2\x94\x94", 0x70}, {10, 24, "\xe2\x94\x98", 0x70},  // └ ┘
      {6, 2, "\xe2\x94\x82", 0x70},                                   // │
      {3, 3, "\xe2\x88\x9a", 0x70},  {3, 5, "V", 0x70},               // √ marks QV(A)
      {4, 3, " ", 0x07},             {4, 4, "7", 0x07},               // the current item
      {4, 23, " ", 0x07},            {5, 23, " ", 0x70},
      {3, 0, SHADE, 0x07},           {3, 1, SHADE, 0x07},             // shadow on the left
      {11, 0, SHADE, 0x07},          {11, 2, SHADE, 0x07},            // and below
      {11, 22, SHADE, 0x07},         {11, 23, SHADE, 0x17},           // to two short
      {2, 0, SHADE, 0x17},           {2, 25, SHADE, 0x17},            // no shadow there
      {1, 2, "P", 0x1F},             {1, 8, "t", 0x1F},               // the bar entry lit
      {1, 13, "F", 0x74},            {1, 20, "Q", 0x74},              // hot letters in red
      {1, 11, " ", 0x71},            {24, 0, "W", 0x70},              // bar, status line
  });

  // Right closes the pull-down, and the bar moves on to File without opening it.
  tmux.send("Right");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("Programs in the library.") != std::string::npos &&
           s.find("PRODUCTS") == std::string::npos;
  })) << tmux.capture(false);
  pane = parse_pane(tmux.capture(true));
  check(pane, {
      {3, 1, SHADE, 0x17}, {4, 5, SHADE, 0x17}, {11, 10, SHADE, 0x17},
      {1, 13, "F", 0x1F},  {1, 16, "e", 0x1F},  {1, 2, "P", 0x74},
  });

  // Esc on the bar ends the program; the terminal is the shell's again.
  tmux.send("Escape");
  for (int i = 0; i < 250 && tmux.format("#{pane_dead}") != "1"; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tmux.format("#{pane_dead}"), "1");
  std::ifstream in(status_file);
  std::string code;
  std::getline(in, code);
  EXPECT_EQ(code, "0");
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

// tmux-256color shows 16 colours; screen has 8, bright foregrounds coming out bold.
INSTANTIATE_TEST_SUITE_P(Terminals, MenuE2e, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
