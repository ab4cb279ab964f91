// End to end in tmux: `workbench --keys` in a real terminal, every key of the program sent by
// its tmux name and the code shown checked, and the drawn screen (framed window, shadow,
// colours) read back with `capture-pane -p -e`, on a 16-colour and on an 8-colour terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textui/keys.h"
#include "tests/e2e/tmux_session.h"

namespace {

std::string program_path() {
  if (const char* p = std::getenv("WORKBENCH_E2E_PROGRAM")) return p;
  return WB_WORKBENCH;
}

// The key-test screen as drawn: a double frame around rows 2-20, columns 3-74, bright white on
// blue; its shadow (attribute 7) on the two columns to its left and the row below it; the
// desktop in shade characters, grey on blue; a black-on-grey title row; a yellow header.
void check_screen(const Pane& pane, const std::string& term) {
  SCOPED_TRACE("TERM=" + term);
  expect_cells(pane, {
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
                     });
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
  // Through sh the exit status is recorded; without it the program is the pane's process.
  void start(const std::string& term, bool through_shell = false) {
    ASSERT_TRUE(tmux.start(term, shell_quote(program_path()) + " --keys", "", through_shell));
    ASSERT_TRUE(tmux.wait_for_text("Bytes sent")) << tmux.capture(false);
  }
  TmuxSession tmux;
};

struct KeyCase {
  const char* key;  // tmux's name, or literal text
  int code;         // -1: shown as no key
  bool literal = false;
};

const std::vector<KeyCase> KEYS = {
    {"BSpace", KEY_BACKSPACE},
    {"C-h", KEY_BACKSPACE},
    {"Tab", KEY_TAB},
    {"Enter", KEY_ENTER},
    {"C-j", KEY_CTRL_ENTER},
    {"Escape", KEY_ESC},
    {"C-d", KEY_CTRL_D},
    {"C-w", KEY_CTRL_W},
    {"C-z", KEY_CTRL_Z},
    {"C-c", KEY_CTRL_C},
    {"C-s", KEY_CTRL_S},
    {"C-q", KEY_CTRL_Q},
    {"C-a", KEY_CTRL_A},
    {"Space", KEY_SPACE},
    {"a", 'a'},
    {"Z", 'Z'},
    {"F1", KEY_F1},
    {"F2", KEY_F2},
    {"F3", KEY_F3},
    {"F4", KEY_F4},
    {"F5", KEY_F5},
    {"F6", KEY_F6},
    {"F7", KEY_F7},
    {"F8", KEY_F8},
    {"F9", KEY_F9},
    {"F10", KEY_F10},
    {"Home", KEY_HOME},
    {"Up", KEY_UP},
    {"PPage", KEY_PGUP},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"End", KEY_END},
    {"Down", KEY_DOWN},
    {"NPage", KEY_PGDN},
    {"IC", KEY_INS},
    {"DC", KEY_DEL},
    {"C-Left", KEY_CTRL_LEFT},
    {"C-Right", KEY_CTRL_RIGHT},
    {"C-End", KEY_CTRL_END},
    {"C-NPage", KEY_CTRL_PGDN},
    {"C-Home", KEY_CTRL_HOME},
    {"C-PPage", KEY_CTRL_PGUP},
    {"C-Up", KEY_CTRL_UP},
    {"C-Down", KEY_CTRL_DOWN},
    {"M-p", KEY_ALT_P},
    {"M-s", KEY_ALT_S},
    {"M-x", KEY_ALT_X},
    {"M-c", KEY_ALT_C},
    {"M-m", KEY_ALT_M},
    {"M-P", KEY_ALT_P},
    {"M-q", KEY_ALT_Q},
    {"M-a", KEY_ALT_A},
    {"M-z", KEY_ALT_Z},
    {"BTab", KEY_SHIFT_TAB},
    {"S-F1", KEY_SHIFT_F1},
    {"\xc3\xa9", 0x82, true},      // é
    {"\xe2\x94\x80", 0xC4, true},  // ─
    {"\xe2\x82\xac", '?', true},   // € is not in CP437: shown as ?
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
  EXPECT_TRUE(tmux.wait_until_dead());
  EXPECT_EQ(tmux.exit_status(), "0");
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
  run_command("kill -TERM " + pid);
  EXPECT_TRUE(tmux.wait_until_dead());
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

}  // namespace
