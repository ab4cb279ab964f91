// The terminal backend on a real pseudo-terminal: raw mode and its restore (also after a
// signal or a crash), only changed cells written, colour folding, the request to enlarge a
// small terminal and the repaint after a resize, and suspend/resume around a child program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/screen.h"
#include "platform/textui/terminal.h"
#include "tests/e2e/received_screen.h"

namespace {

const std::string RMCUP = "\x1b[?1049l";
int* volatile bad_address = reinterpret_cast<int*>(uintptr_t(8));  // unmapped

// A pseudo-terminal whose output a thread collects, so that ncurses never blocks on a full
// buffer.
class Pty {
 public:
  Pty(int rows, int cols) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    resize(rows, cols);
    reader_ = std::thread([this] { collect(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void type(const std::string& bytes) {
    ssize_t w = write(master_, bytes.data(), bytes.size());
    ASSERT_EQ(w, ssize_t(bytes.size()));
  }
  // Everything written since the last call, once the output has been quiet for a while.
  std::string take() {
    size_t seen = size_t(-1);
    for (int i = 0; i < 200; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      size_t now = size();
      if (now == seen) break;
      seen = now;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out = output_;
    output_.clear();
    return out;
  }

 private:
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }
  void collect() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buf, size_t(n));
    }
  }
  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

// A folder holding an ISO-8859-1 locale (en_US.ISO-8859-1) made for the tests, for LOCPATH:
// most machines have none installed. "" when localedef cannot make one.
std::string latin1_locale_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/wb-latin1-XXXXXX";
    if (!mkdtemp(tmpl)) return std::string();
    std::string d = tmpl;
    std::string cmd = "localedef -i en_US -f ISO-8859-1 " + d + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return d;
  }();
  return dir;
}

void fill(Cell* cells, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < SCREEN_CELLS; i++) cells[i] = {ch, attr};
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class TerminalPty : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_COLOR");
    // A UTF-8 terminal, whatever the locale the tests were started in; the tests of other
    // character sets set their own.
    setenv("LC_ALL", "C.UTF-8", 1);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(tcgetattr(pty.slave(), &original), 0);
  }
  void TearDown() override { terminal_close(); }
  void open_as(const char* type) {
    std::string error;
    ASSERT_TRUE(terminal_open_on(pty.slave(), pty.slave(), type, &error)) << error;
  }
  Pty pty{25, 80};
  termios original{};
  Cell cells[SCREEN_CELLS];
};

TEST_F(TerminalPty, RawWhileOpenAndRestoredOnClose) {
  open_as("xterm-256color");
  termios t;
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_FALSE(t.c_lflag & (ISIG | ICANON | ECHO | IEXTEN));  // Ctrl-C, Ctrl-Z are keys
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));           // Ctrl-S, Ctrl-Q too; CR stays CR
  pty.type("\x03\x13\x11\x1a\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint8_t buf[16];
  size_t n = terminal_read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "\x03\x13\x11\x1a\r");
  EXPECT_EQ(terminal_read(buf, sizeof buf), 0u);  // nothing waiting: returns at once
  fill(cells, 'x', 0x07);
  terminal_present(cells, 0, 0, 1);
  pty.take();
  terminal_close();
  terminal_close();  // a second close does nothing
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_TRUE(same_modes(t, original));
  std::string out = pty.take();
  EXPECT_NE(out.find(RMCUP), std::string::npos);
}

TEST_F(TerminalPty, OnlyChangedCellsAreWritten) {
  open_as("xterm-256color");
  // Varied text, so that no clear-to-end-of-line can stand in for the cells.
  for (int i = 0; i < SCREEN_CELLS; i++) cells[i] = {uint8_t('a' + i % 23), 0x17};
  terminal_present(cells, 0, 0, 0);
  size_t full = pty.take().size();
  EXPECT_GT(full, 2000u);

  terminal_present(cells, 0, 0, 0);
  EXPECT_EQ(pty.take().size(), 0u);

  cells[5 * SCREEN_COLS + 10] = {0xC9, 0x17};
  terminal_present(cells, 0, 0, 0);
  std::string one = pty.take();
  EXPECT_NE(one.find("\xe2\x95\x94"), std::string::npos);  // ╔
  EXPECT_LT(one.size(), 64u);

  terminal_invalidate();
  terminal_present(cells, 0, 0, 0);
  EXPECT_GT(pty.take().size(), 2000u);
}

TEST_F(TerminalPty, ColoursByTerminal) {
  struct Case {
    const char* type;
    const char* no_color;
    int colours;
  };
  const Case cases[] = {{"xterm-256color", nullptr, 16},
                        {"xterm", nullptr, 8},
                        {"vt100", nullptr, 0},
                        {"xterm-256color", "1", 0}};
  for (const Case& c : cases) {
    if (c.no_color)
      setenv("NO_COLOR", c.no_color, 1);
    else
      unsetenv("NO_COLOR");
    open_as(c.type);
    EXPECT_EQ(terminal_colour_count(), c.colours) << c.type;
    EXPECT_EQ(terminal_has_colour(), c.colours > 0) << c.type;
    terminal_close();
  }
  unsetenv("NO_COLOR");
}

TEST_F(TerminalPty, UnknownOrCursorlessTerminalTypesAreRefusedAndLeaveTheTerminalAlone) {
  for (const char* type : {"no-such-terminal-type", "dumb"}) {
    SCOPED_TRACE(type);
    std::string error;
    EXPECT_FALSE(terminal_open_on(pty.slave(), pty.slave(), type, &error));
    EXPECT_NE(error.find(std::string("\"") + type + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("Set TERM to"), std::string::npos) << error;
    EXPECT_FALSE(terminal_is_open());
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_TRUE(same_modes(t, original));
    EXPECT_EQ(pty.take(), "");
  }
}

TEST_F(TerminalPty, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  pty.resize(20, 60);
  open_as("xterm-256color");
  fill(cells, 'Q', 0x1F);
  terminal_present(cells, 0, 0, 0);
  pty.type("s");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint8_t buf[16];
  EXPECT_EQ(terminal_read(buf, sizeof buf), 0u);
  pty.resize(25, 80);
  kill(getpid(), SIGWINCH);
  pty.type("t");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  size_t n = terminal_read(buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "t");  // the "s" never comes
}

// At the request to enlarge, Esc or Ctrl-C ends the program (its own ending first) with 0, for
// a terminal that cannot be made larger; other keys are dropped as before.
TEST_F(TerminalPty, EscOrCtrlCAtTheRequestToEnlargeLeaves) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the pty's reader is a thread
  pty.resize(24, 80);
  open_as("xterm-256color");
  fill(cells, 'Q', 0x1F);
  terminal_present(cells, 0, 0, 0);
  EXPECT_NE(pty.take().find(SMALL_LEAVE_TEXT), std::string::npos);
  terminal_set_leave_when_small([] { std::fputs("the program's own ending\n", stderr); });
  const struct {
    const char* typed;
    bool leaves;
  } cases[] = {{"\x1b", true}, {"q\x1b", true}, {"\x03", true}, {"\x1b[A", false}, {"q", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto read_typed = [&] {
      pty.type(c.typed);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      uint8_t buf[16];
      const size_t n = terminal_read(buf, sizeof buf);
      std::fprintf(stderr, "stayed with %zu keys\n", n);
      std::exit(3);
    };
    if (c.leaves)
      EXPECT_EXIT(read_typed(), ::testing::ExitedWithCode(0), "the program's own ending");
    else
      EXPECT_EXIT(read_typed(), ::testing::ExitedWithCode(3), "stayed with 0 keys");
  }
  terminal_set_leave_when_small(nullptr);
}

// A screen like the terminal emulator's: top line, rows of text on blue, status line.
void emulator_screen(Cell* cells, int first_line) {
  for (int i = 0; i < SCREEN_CELLS; i++) cells[i] = {' ', 0x1F};
  for (int c = 0; c < SCREEN_COLS; c++)
    cells[c] = {uint8_t(c < 18 ? "TERMINAL EMULATOR "[c] : ' '), 0x30};
  for (int r = 1; r <= 23; r++) {
    std::string text = "line " + std::to_string(first_line + r) + " of what the controller sent";
    for (size_t c = 0; c < text.size(); c++)
      cells[r * SCREEN_COLS + int(c)] = {uint8_t(text[c]), 0x1F};
  }
  for (int c = 0; c < SCREEN_COLS; c++) cells[24 * SCREEN_COLS + c] = {'-', 0x70};
}

TEST_F(TerminalPty, ScrolledRowsReachTheTerminalAsAScroll) {
  for (const char* type : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(type);
    open_as(type);
    emulator_screen(cells, 0);
    terminal_present(cells, 23, 0, 1);
    pty.take();
    emulator_screen(cells, 1);  // rows 1-23 up one, a new line at the bottom
    terminal_present(cells, 23, 0, 1);
    std::string out = pty.take();
    EXPECT_NE(out.find("\x1b[2;24r"), std::string::npos) << out;  // the emulator's rows
    EXPECT_NE(out.find("line 24 of what"), std::string::npos) << out;
    EXPECT_EQ(out.find("line 23 of what"), std::string::npos);  // moved, not written again
    EXPECT_LT(out.size(), 200u) << out;
    terminal_close();
    pty.take();
  }
}

// The screen presented after every `per_present` bytes received, the cursor where the next
// byte goes; the display is told of every scroll, as the terminal emulator tells it.
class Receiver {
 public:
  explicit Receiver(Cell* cells)
      : screen_(cells, [](int lines) { display_rows_scrolled(1, 23, lines); }), cells_(cells) {
    screen_.row = 23;
  }
  void receive(const std::string& bytes, size_t per_present = 1) {
    for (size_t i = 0; i < bytes.size(); i++) {
      screen_.take(uint8_t(bytes[i]));
      if ((i + 1) % per_present == 0 || i + 1 == bytes.size())
        terminal_present(cells_, screen_.row, screen_.col, 1);
    }
  }

 private:
  ReceivedScreen screen_;
  Cell* cells_;
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Text lines as a controller sends them (blanks inside, every line different).
std::vector<std::string> received_lines(int count) {
  const std::string words = "move the axis to the home switch then report the position in steps ";
  std::vector<std::string> lines;
  for (int i = 0; i < count; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d ", i);
    size_t width = i % 2 ? 79 : 20;
    lines.push_back((number + words + words).substr(0, width));
  }
  return lines;
}

TEST_F(TerminalPty, AReceivedRowIsWrittenOnceAsTheRegionScrolls) {
  // Each line as it arrives: one byte per frame, a few, or a whole line with its CR at once
  // (the frame where the last characters and the scroll come together).
  struct Terminal {
    const char* type;
    bool bce;  // back-colour erase
  };
  for (const Terminal& t : {Terminal{"xterm-256color", true}, Terminal{"tmux-256color", false}}) {
    for (size_t per_present : {size_t(1), size_t(7), size_t(200)}) {
      SCOPED_TRACE(std::string(t.type) + ", bytes per frame " + std::to_string(per_present));
      open_as(t.type);
      emulator_screen(cells, 0);
      for (int c = 0; c < SCREEN_COLS; c++) cells[23 * SCREEN_COLS + c] = {' ', 0x1F};
      terminal_present(cells, 23, 0, 1);
      Receiver line(cells);
      line.receive(">");  // a prompt: the terminal has the colours of the text
      pty.take();
      size_t fewest = 0;
      const std::vector<std::string> lines = received_lines(30);
      for (const std::string& text : lines) {
        line.receive(text + "\r\n", per_present);
        fewest += text.size() + 2 + (t.bce ? 0 : SCREEN_COLS - text.size());
      }
      std::string out = pty.take();
      for (const std::string& text : lines) {
        // A blank at a line's end may go unwritten: the CR moves past it.
        const std::string shown = text.substr(0, text.find_last_not_of(' ') + 1);
        EXPECT_EQ(occurrences(out, shown), 1u) << "\"" << shown << "\" in\n" << out;
      }
      EXPECT_EQ(occurrences(out, "\x1b[2;24r"), 1u) << "the region is set once";
      // Beyond the text, its CR LF and the blanks the text leaves on a row brought in by a
      // scroll: setting the region once, and the colours once.
      EXPECT_LE(out.size(), fewest + 32) << out;
      terminal_close();
      pty.take();
    }
  }
}

TEST_F(TerminalPty, ACursorMoveIsUsedOnlyWhereItIsShorterThanTheCellsItPasses) {
  struct Case {
    const char* what;
    int row, col;  // a cell changed (row -1: none)
    uint8_t ch;
    int cursor_row, cursor_col;
    const char* bytes;
  };
  // Row 5 reads "line 5 of what the controller sent." and the cursor stands after it, at
  // column 35, in the colours of the text.
  const Case cases[] = {
      {"a blank after the text", -1, 0, 0, 5, 36, " "},
      {"a character two blanks on", 5, 37, 'x', 5, 38, "  x"},
      {"a backspace", 5, 34, ' ', 5, 34, "\b \b"},
      {"the next row's start", -1, 0, 0, 6, 0, "\r\n"},
      {"the row's start", -1, 0, 0, 5, 0, "\r"},
      {"far to the right", -1, 0, 0, 5, 70, "\x1b[71G"},
      {"two rows down in the same column", -1, 0, 0, 7, 35, "\n\n"},
  };
  for (const char* type : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(type);
    open_as(type);
    emulator_screen(cells, 0);
    terminal_present(cells, 5, 34, 1);
    cells[5 * SCREEN_COLS + 34] = {'.', 0x1F};
    terminal_present(cells, 5, 35, 1);
    pty.take();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Cell before{};
      if (c.row >= 0) {
        before = cells[c.row * SCREEN_COLS + c.col];
        cells[c.row * SCREEN_COLS + c.col] = {c.ch, 0x1F};
      }
      terminal_present(cells, c.cursor_row, c.cursor_col, 1);
      EXPECT_EQ(pty.take(), c.bytes);
      if (c.row >= 0) cells[c.row * SCREEN_COLS + c.col] = before;
      terminal_present(cells, 5, 35, 1);
      pty.take();
    }
    terminal_close();
    pty.take();
  }
}

TEST_F(TerminalPty, WithoutBackColourEraseTheBlanksOfANewRowWaitForItsText) {
  open_as("tmux-256color");  // no back-colour erase: a scroll brings in a row in black
  emulator_screen(cells, 0);
  for (int c = 0; c < SCREEN_COLS; c++) cells[23 * SCREEN_COLS + c] = {' ', 0x1F};
  terminal_present(cells, 23, 0, 1);
  Receiver line(cells);
  line.receive("first\r");
  pty.take();

  // Each character of the new row costs its byte; its blanks come when the row is left.
  line.receive("pqr");
  EXPECT_EQ(pty.take(), "pqr");
  line.receive("\r");
  EXPECT_EQ(pty.take(), std::string(77, ' ') + "\n\r");

  // A pause: the blanks come by themselves, and the row is not written again when it scrolls.
  line.receive("xyz");
  EXPECT_EQ(pty.take(), "xyz");
  wait_serve(clock_now_us() + 1000000);
  std::string paused = pty.take();
  EXPECT_EQ(paused.find(std::string(77, ' ')), 0u) << paused;
  EXPECT_LE(paused.size(), 77u + 8) << paused;  // and the cursor back after the text
  line.receive("\r");
  EXPECT_EQ(pty.take(), "\n\r");
  // The empty row that came in gets its blanks after the pause, and then nothing waits.
  wait_serve(clock_now_us() + 1000000);
  EXPECT_EQ(pty.take(), std::string(80, ' ') + "\r");
  EXPECT_FALSE(wait_serve(clock_now_us() + 100000));
  EXPECT_EQ(pty.take(), "");
}

TEST_F(TerminalPty, NoResetBetweenFramesOfTheSameColoursAndBlankEndsErased) {
  open_as("xterm-256color");  // it has back-colour erase
  emulator_screen(cells, 0);
  terminal_present(cells, 5, 0, 1);
  std::string first = pty.take();
  // The blank ends of the blue rows are erased, not written.
  EXPECT_EQ(first.find(std::string(40, ' ')), std::string::npos) << first;
  cells[5 * SCREEN_COLS + 40] = {'x', 0x1F};
  terminal_present(cells, 5, 41, 1);
  std::string typed = pty.take();
  EXPECT_EQ(typed.find("\x1b[m"), std::string::npos) << typed;
  EXPECT_EQ(typed.find("\x1b[0"), std::string::npos) << typed;
  cells[5 * SCREEN_COLS + 41] = {'y', 0x1F};
  terminal_present(cells, 5, 42, 1);
  EXPECT_EQ(pty.take(), "y");  // one byte for one character at the cursor
}

// A terminal whose character set is not UTF-8: the frames through the line-drawing set
// (each glyph with its own switch in and out) or ASCII, the letters in the set's own bytes,
// the rest as "?", and not one byte of UTF-8. One row of cells: ╔═╗ é ▒ √ ─ ║ and a
// no-break space, z, on the terminal types of each kind.
TEST_F(TerminalPty, FramesAndGlyphsOnTerminalsThatAreNotUtf8) {
  const std::string latin1_dir = latin1_locale_dir();
  struct Case {
    const char* locale;  // LC_ALL
    const char* type;
    std::string row;     // the row's bytes, as written
    std::string enable;  // what makes the line-drawing set reachable, sent once
  };
  const std::string X_IN = "\x1b(0", X_OUT = "\x1b(B";  // xterm's smacs and rmacs
  auto x = [&](char c) { return X_IN + c + X_OUT; };
  auto so = [](char c) { return "\x0e" + std::string(1, c) + "\x0f"; };  // tmux: SO and SI
  const Case cases[] = {
      {"C", "xterm-256color",
       x('l') + x('q') + x('k') + " ? " + x('a') + " ? " + x('q') + x('x') + " z", ""},
      {"C", "tmux-256color",
       so('l') + so('q') + so('k') + " ? " + so('a') + " ? " + so('q') + so('x') + " z",
       "\x1b(B\x1b)0"},
      {"C", "sun", "+-+ ? # ? -| z", ""},  // no line-drawing set
      {"en_US.ISO-8859-1", "xterm-256color",
       x('l') + x('q') + x('k') + " \xe9 " + x('a') + " ? " + x('q') + x('x') + "\xa0z", ""},
  };
  const uint8_t row[] = {0xC9, 0xCD, 0xBB, ' ',  0x82, ' ',  0xB1,
                         ' ',  0xFB, ' ',  0xC4, 0xBA, 0xFF, 'z'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " on " + c.type);
    if (std::string(c.locale) != "C" && latin1_dir.empty()) {
      ADD_FAILURE() << "no Latin-1 locale could be made (localedef, the locales package)";
      continue;
    }
    setenv("LOCPATH", latin1_dir.c_str(), 1);
    setenv("LC_ALL", c.locale, 1);
    open_as(c.type);
    unsetenv("LOCPATH");
    fill(cells, ' ', 0x07);
    for (size_t i = 0; i < sizeof row; i++) cells[i] = {row[i], 0x07};
    terminal_present(cells, 0, 0, 0);
    const std::string out = pty.take();
    terminal_close();
    pty.take();
    EXPECT_NE(out.find(c.row), std::string::npos) << out;
    if (!c.enable.empty()) {
      EXPECT_NE(out.find(c.enable), std::string::npos);
    }
    EXPECT_EQ(out.find("\xe2"), std::string::npos) << "UTF-8 in " << out;
    if (std::string(c.locale) == "C") {
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char b) { return uint8_t(b) < 0x80; }))
          << out;
    }
  }
}

// Typed bytes are read in the terminal's character set too: the terminal tells the keyboard.
TEST_F(TerminalPty, TheKeyboardDecodesInTheTerminalsCharacterSet) {
  const std::string latin1_dir = latin1_locale_dir();
  ASSERT_FALSE(latin1_dir.empty()) << "no Latin-1 locale could be made";
  setenv("LOCPATH", latin1_dir.c_str(), 1);
  setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  open_as("xterm-256color");
  unsetenv("LOCPATH");
  EXPECT_FALSE(keyboard_charset().utf8);
  EXPECT_EQ(keyboard_charset().name, "ISO-8859-1");
  EXPECT_EQ(keyboard_charset().high[0xE9 - 0x80], U'\u00e9');
  terminal_close();
  setenv("LC_ALL", "C", 1);
  open_as("xterm-256color");
  EXPECT_EQ(keyboard_charset().name, "ANSI_X3.4-1968");
  EXPECT_EQ(keyboard_charset().high[0xE9 - 0x80], U'\0');
  terminal_close();
  // A UTF-8 locale that is not installed is still a UTF-8 terminal.
  setenv("LC_ALL", "xx_YY.UTF-8", 1);
  open_as("xterm-256color");
  EXPECT_TRUE(keyboard_charset().utf8);
  fill(cells, 0xC9, 0x07);
  terminal_present(cells, 0, 0, 0);
  EXPECT_NE(pty.take().find("\xe2\x95\x94"), std::string::npos);  // ╔
}

TEST_F(TerminalPty, BrightForegroundFoldsToBoldOnEightColours) {
  fill(cells, 'y', 0x1E);  // yellow (bright brown) on blue
  open_as("xterm-256color");
  terminal_present(cells, 0, 0, 0);
  std::string sixteen = pty.take();
  EXPECT_NE(sixteen.find(";93;44m"), std::string::npos) << sixteen;  // one change, both colours
  terminal_close();
  pty.take();

  open_as("xterm");
  terminal_present(cells, 0, 0, 0);
  std::string eight = pty.take();
  EXPECT_EQ(eight.find("93"), std::string::npos);
  EXPECT_NE(eight.find(";1;33;44m"), std::string::npos) << eight;  // bold, yellow on blue
}

TEST_F(TerminalPty, SmallTerminalAsksToEnlargeThenRepaintsOnResize) {
  pty.resize(20, 60);
  open_as("xterm-256color");
  fill(cells, 'Q', 0x1F);
  terminal_present(cells, 0, 0, 0);
  std::string small = pty.take();
  EXPECT_NE(small.find("Please make it at least 80 x 25"), std::string::npos);
  EXPECT_EQ(small.find("QQQQ"), std::string::npos);

  pty.resize(30, 100);
  kill(getpid(), SIGWINCH);
  // The resize wakes the program's wait, which repaints from the cells last given.
  wait_serve(clock_now_us() + 2000000);
  std::string big = pty.take();
  EXPECT_NE(big.find("QQQQ"), std::string::npos);
  EXPECT_EQ(big.find("Please make it"), std::string::npos);
}

TEST_F(TerminalPty, SuspendGivesTheTerminalBackAndResumeRepaints) {
  open_as("xterm-256color");
  for (int i = 0; i < SCREEN_CELLS; i++) cells[i] = {uint8_t('a' + i % 23), 0x07};
  terminal_present(cells, 0, 0, 0);
  pty.take();
  terminal_suspend();
  termios t;
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  // Cooked as it was found, but keys typed here while the child's window has the keyboard are
  // not echoed over the screen.
  termios quiet = original;
  quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL);
  EXPECT_TRUE(same_modes(t, quiet));
  // The screen stays (what it showed last is in view while the child starts); the modes and
  // the scroll region are plain again.
  std::string handed_over = pty.take();
  EXPECT_EQ(handed_over.find(RMCUP), std::string::npos);
  EXPECT_NE(handed_over.find("\x1b[1;25r"), std::string::npos);
  terminal_resume();
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_FALSE(t.c_lflag & (ISIG | ICANON));
  // What the child wrote on the shell's screen is erased from where this program started
  // there, before the program's own screen comes back.
  const std::string taken_back = pty.take();
  const size_t erased = taken_back.find("\x1b[J");
  EXPECT_EQ(taken_back.rfind(RMCUP, 0), 0u) << taken_back.substr(0, 40);
  EXPECT_NE(erased, std::string::npos);
  EXPECT_LT(erased, taken_back.find("\x1b[?1049h")) << taken_back.substr(0, 40);
  EXPECT_GT(taken_back.size(), 2000u);  // every cell drawn again
}

TEST_F(TerminalPty, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  // kill -TSTP (job control): the shell must get a usable terminal, and after fg the program
  // its own modes and its whole screen again.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A process group of its own, with its parent outside it: the kernel stops only such a
    // group, not an orphaned one, whatever runs the tests.
    setpgid(0, 0);
    std::string error;
    if (!terminal_open_on(pty.slave(), pty.slave(), "xterm-256color", &error)) _exit(99);
    Cell screen[SCREEN_CELLS];
    for (int i = 0; i < SCREEN_CELLS; i++) screen[i] = {uint8_t('a' + i % 23), 0x07};
    terminal_present(screen, 0, 0, 1);
    raise(SIGTSTP);
    wait_serve(clock_now_us() + 200000);  // the repaint asked for on going on
    termios t;
    if (tcgetattr(pty.slave(), &t) != 0 || (t.c_lflag & (ICANON | ECHO))) _exit(97);
    terminal_close();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  if (!WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the child did not stop";
  }
  termios t;
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_TRUE(same_modes(t, original)) << "stopped, the terminal is still the program's";
  std::string before_stop = pty.take();
  EXPECT_NE(before_stop.rfind(RMCUP), std::string::npos);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::string after = pty.take();
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos) << "the alternate screen again";
  EXPECT_GT(after.size(), 2000u) << "every cell drawn again";

  // In a session of its own nobody can continue it, so the kernel drops the stop: the program
  // goes on, and must have its modes back at once.
  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    std::string error;
    if (!terminal_open_on(pty.slave(), pty.slave(), "xterm-256color", &error)) _exit(99);
    raise(SIGTSTP);
    termios t;
    if (tcgetattr(pty.slave(), &t) != 0 || (t.c_lflag & (ICANON | ECHO))) _exit(97);
    terminal_close();
    _exit(0);
  }
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  if (WIFSTOPPED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Waits up to `ms` for the child to end; false (the child killed and reaped) when it did not.
bool reaped_within(pid_t pid, int ms, int* status) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// A child opens the terminal, draws, and ends in the given way (signal 0: exits with 0); the
// terminal must come back cooked, off the alternate screen, and the child must really end.
void die_and_check(Pty& pty, const termios& original, void (*die)(), int expected_signal) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string error;
    if (!terminal_open_on(pty.slave(), pty.slave(), "xterm-256color", &error)) _exit(99);
    Cell cells[SCREEN_CELLS];
    fill(cells, 'k', 0x1F);
    terminal_present(cells, 1, 1, 1);
    die();
    _exit(98);
  }
  int status = 0;
  if (!reaped_within(pid, 5000, &status)) FAIL() << "the child did not end";
  // Under AddressSanitizer its own handler takes the fault after ours and exits instead.
  bool ended_by_signal = expected_signal == 0
                             ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                             : WIFSIGNALED(status) && WTERMSIG(status) == expected_signal;
  bool sanitizer_exit = WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 90 &&
                        expected_signal == SIGSEGV;
  EXPECT_TRUE(ended_by_signal || sanitizer_exit) << "status " << status;
  termios t;
  ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
  EXPECT_TRUE(same_modes(t, original));
  std::string out = pty.take();
  EXPECT_NE(out.find("kkkk"), std::string::npos);
  EXPECT_NE(out.rfind(RMCUP), std::string::npos);
}

TEST_F(TerminalPty, RestoredOnSignalsAndCrashes) {
  struct Death {
    const char* what;
    void (*die)();
    int signal;
  };
  const Death deaths[] = {
      {"exit without closing", [] { std::exit(0); }, 0},
      {"SIGTERM", [] { kill(getpid(), SIGTERM); }, SIGTERM},
      {"SIGHUP", [] { kill(getpid(), SIGHUP); }, SIGHUP},
      {"SIGINT", [] { kill(getpid(), SIGINT); }, SIGINT},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"a real fault", [] { *bad_address = 1; }, SIGSEGV},
  };
  for (const Death& d : deaths) {
    SCOPED_TRACE(d.what);
    die_and_check(pty, original, d.die, d.signal);
  }
}

}  // namespace

namespace {

// What a child's ending hook did, for its parent to see.
int hook_pipe = -1;
std::string hook_writes() {
  const char kept = 'K';
  ssize_t ignored = write(hook_pipe, &kept, 1);
  (void)ignored;
  return "";
}

// With an ending hook, SIGHUP and SIGTERM end the program at the next pass of the wait, after
// the hook; a second signal, or a program that never passes the wait again, ends at once or
// after the grace, as without a hook. The terminal comes back each time.
TEST_F(TerminalPty, AHangUpOrAKillWithAnEndingHookRunsItAtTheNextPassOfTheWait) {
  enum class Then { passes_the_wait, a_second_signal, never_passes_the_wait };
  const struct {
    const char* what;
    int signal;
    Then then;
    bool hook_runs;
  } cases[] = {
      {"SIGTERM", SIGTERM, Then::passes_the_wait, true},
      {"SIGHUP", SIGHUP, Then::passes_the_wait, true},
      {"a second SIGTERM", SIGTERM, Then::a_second_signal, false},
      {"a program that does not pass the wait", SIGTERM, Then::never_passes_the_wait, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      hook_pipe = fds[1];
      std::string error;
      if (!terminal_open_on(pty.slave(), pty.slave(), "xterm-256color", &error)) _exit(99);
      terminal_set_ending_hook(hook_writes);
      Cell cells[SCREEN_CELLS];
      fill(cells, 'k', 0x1F);
      terminal_present(cells, 1, 1, 1);
      kill(getpid(), c.signal);
      if (c.then == Then::a_second_signal) kill(getpid(), c.signal);
      if (c.then == Then::never_passes_the_wait)
        for (;;) pause();
      for (int i = 0; i < 100; i++) wait_serve(clock_now_us() + 20000);
      _exit(98);  // the wait never took the ending
    }
    close(fds[1]);
    int status = 0;
    if (!reaped_within(pid, 8000, &status)) FAIL() << "the child did not end";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    char got = 0;
    const bool hook_ran = read(fds[0], &got, 1) == 1 && got == 'K';
    close(fds[0]);
    EXPECT_EQ(hook_ran, c.hook_runs);
    if (c.then == Then::never_passes_the_wait)
      EXPECT_GE(seconds, ENDING_GRACE_S - 0.5);
    else
      EXPECT_LT(seconds, 2.0);
    termios t;
    ASSERT_EQ(tcgetattr(pty.slave(), &t), 0);
    EXPECT_TRUE(same_modes(t, original));
    EXPECT_NE(pty.take().rfind(RMCUP), std::string::npos);
  }
}

}  // namespace
