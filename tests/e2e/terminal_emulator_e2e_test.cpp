// The terminal emulator in tmux, on a line of the test's own: what the pane shows is exactly what
// the receive rules make of the bytes that came, cell by cell and with the cursor, after text
// arriving a byte at a time, a pause inside a row, a flood, the cursor keys, a pop-up over the
// screen, and leaving and coming back; under a terminal type with back-colour erase
// (xterm-256color) and one without (tmux-256color), where the terminal backend writes rows in
// different ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/textui/cp437.h"
#include "tests/e2e/received_screen.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

// A controller's line on a pseudo-terminal: it echoes what the program sends (the port check
// wants that), and sends what the test gives it.
class TestLine {
 public:
  TestLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);  // kept open: the master never sees EIO
    echo_ = std::thread([this] { echo(); });
  }
  ~TestLine() {
    stop_ = true;
    if (echo_.joinable()) echo_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  const std::string& path() const { return path_; }
  // The bytes one at a time, `gap_us` apart (0: in pieces as fast as the line takes them).
  void send(const std::string& bytes, int gap_us) {
    size_t step = gap_us > 0 ? 1 : 4096;
    for (size_t i = 0; i < bytes.size(); i += step) {
      write_all(bytes.substr(i, step));
      if (gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    }
  }

 private:
  void write_all(const std::string& s) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    size_t done = 0;
    while (done < s.size()) {
      ssize_t w = write(master_, s.data() + done, s.size() - done);
      if (w > 0) {
        done += size_t(w);
      } else {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
      }
    }
  }
  void echo() {
    char buf[256];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) write_all(std::string(buf, size_t(n)));
    }
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread echo_;
  std::atomic<bool> stop_{false};
  std::mutex write_mutex_;
};

// What the region must show: the receive rules applied to every byte that came.
class Expected : public ReceivedScreen {
 public:
  Expected() : ReceivedScreen(storage_) { clear(); }
  // The glyph as the pane shows it: NUL never lands in a cell, 0xFF is a blank.
  std::string glyph(int r, int c) const {
    uint8_t b = cell(r, c).ch;
    if (b == 0xFF) return " ";
    char utf8[4];
    return std::string(utf8, cp437_to_utf8(b, utf8));
  }

 private:
  Cell storage_[SCREEN_CELLS]{};
};

// The differences between the pane's region and cursor and what they must be ("" when none).
// A blank is right on blue with any foreground (it shows none). Where the terminal type has
// back-colour erase the program erases blank ends, and tmux's capture leaves erased cells out
// whatever their colours: there a left-out cell passes for a blank.
std::string differences(TmuxSession& tmux, const Expected& want, bool bce) {
  Pane pane = tmux.screen();
  std::string out;
  int shown = 0;
  for (int r = 1; r <= 23; r++)
    for (int c = 0; c < 80; c++) {
      const PaneCell* cell = pane_cell(pane, r, c);
      std::string ch = cell ? cell->ch : "?";
      int attr = cell ? cell->attr : -1;
      const bool blank = want.glyph(r, c) == " ";
      if (ch == want.glyph(r, c) &&
          (attr == 0x1F || (blank && ((attr >> 4) & 7) == 1) || (blank && bce && attr == 0x07)))
        continue;
      if (shown++ < 8) {
        char line[160];
        std::snprintf(line, sizeof line, "row %d col %d: \"%s\" in %02X, not \"%s\" in 1F\n", r, c,
                      ch.c_str(), attr, want.glyph(r, c).c_str());
        out += line;
      }
    }
  if (shown > 8) out += std::to_string(shown - 8) + " more cells differ\n";
  const std::string cursor = tmux.format("#{cursor_x},#{cursor_y}");
  const std::string cursor_want = std::to_string(want.col) + "," + std::to_string(want.row);
  if (cursor != cursor_want) out += "the cursor at " + cursor + ", not " + cursor_want + "\n";
  return out;
}

// Text as a controller answers: blanks inside, a line of exactly 80 characters (it wraps), a
// backspace, CR LF after each line.
std::string text_lines(int count, int first) {
  const std::string words = "move the axis to the home switch then report the position in steps ";
  std::string out;
  for (int i = first; i < first + count; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d ", i);
    std::string line = (number + words + words).substr(0, i % 5 == 0 ? 80 : i % 3 ? 20 : 79);
    if (i % 7 == 0) line += "ab\bc";
    out += line + "\r\n";
  }
  return out;
}

std::string glyph_flood(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += char(uint8_t(i % 251));
  return s;
}

class TerminalEmulatorE2e : public WorkbenchE2e, public ::testing::WithParamInterface<const char*> {
 protected:
  TerminalEmulatorE2e() : WorkbenchE2e(WB_WORKBENCH, 54, "terminal top line", "termscreen") {}
  // Waits until the pane shows what it must; the differences of the last look when it never
  // does.
  std::string settled(TmuxSession& tmux, const Expected& want) {
    const bool bce = std::string(GetParam()) == "xterm-256color";
    std::string last;
    tmux.wait_for([&](const std::string&) { return (last = differences(tmux, want, bce)).empty(); },
                  false, 10000);
    return last;
  }
  bool open_terminal(TmuxSession& tmux) {
    tmux.send("t");
    return tmux.wait_for_text("TERMINAL EMULATOR") && tmux.wait_for([&](const std::string& s) {
      return capture_line(s, 24) == trimmed(messages[32]);
    });
  }
};

TEST_P(TerminalEmulatorE2e, ThePaneShowsExactlyWhatCameAfterEveryKindOfDrawing) {
  TestLine line;
  ASSERT_TRUE(line.ok());
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(GetParam(), shell_quote(WB_WORKBENCH) + " --com1 " + line.path(),
                         folder.string()));
  ASSERT_TRUE(pass_start_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for_text("Quit")) << tmux.capture();
  ASSERT_TRUE(open_terminal(tmux)) << tmux.capture();
  Expected want;
  EXPECT_EQ(settled(tmux, want), "") << "the cleared region";

  // Text a byte at a time, at about a 9600-baud line's pace: many scrolls.
  const std::string text = text_lines(40, 0);
  line.send(text, 1000);
  want.take(text);
  EXPECT_EQ(settled(tmux, want), "") << "after text a byte at a time\n" << tmux.capture();

  // A prompt and then nothing: the rest of its row shows blank in the terminal's colours.
  line.send("> ", 1000);
  want.take("> ");
  EXPECT_EQ(settled(tmux, want), "") << "after a pause inside a row";

  // A flood of every glyph, as fast as the line takes it.
  const std::string flood = glyph_flood(100000);
  line.send(flood, 0);
  want.take(flood);
  EXPECT_EQ(settled(tmux, want), "") << "after a flood\n" << tmux.capture();

  // The cursor keys: to the top row, and Up there scrolls the region down; text goes there.
  tmux.send("Home");
  tmux.send("Up");
  want.row = 1;
  want.col = 0;
  want.scroll(-1);
  EXPECT_EQ(settled(tmux, want), "") << "after Home and Up";
  line.send("at the top\r", 1000);
  want.take("at the top\r");
  EXPECT_EQ(settled(tmux, want), "") << "after text at the top";
  tmux.send("End");
  want.row = 23;
  want.col = 0;
  EXPECT_EQ(settled(tmux, want), "") << "after End";

  // A pop-up over the screen and gone again, then more text scrolling the region.
  tmux.send("F7");
  ASSERT_TRUE(tmux.wait_for_text("SEND TO FILE")) << tmux.capture();
  ::usleep(100000);  // so that the Esc is not read as the start of an Alt key
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("SEND TO FILE") == std::string::npos;
  })) << tmux.capture();
  EXPECT_EQ(settled(tmux, want), "") << "after the pop-up\n" << tmux.capture();
  const std::string more = text_lines(30, 100);
  line.send(more, 1000);
  want.take(more);
  EXPECT_EQ(settled(tmux, want), "") << "after text following the pop-up\n" << tmux.capture();

  // Leaving and coming back: a cleared region, and text scrolling it again.
  ::usleep(100000);
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([&](const std::string& s) {
    return s.find("TERMINAL EMULATOR") == std::string::npos && s.find("Quit") != std::string::npos;
  })) << tmux.capture();
  ASSERT_TRUE(open_terminal(tmux)) << tmux.capture();
  want.clear();
  EXPECT_EQ(settled(tmux, want), "") << "on coming back";
  const std::string again = text_lines(30, 200);
  line.send(again, 1000);
  want.take(again);
  EXPECT_EQ(settled(tmux, want), "") << "after text on coming back\n" << tmux.capture();
  EXPECT_EQ(capture_line(tmux.capture(), 24), trimmed(messages[32]));
}

// The capture file when the program ends without Esc: its own terminal closed (an ssh link
// dropped; here tmux ends, which hangs the pane up) or a SIGTERM. Every line that came is in
// the file, as it would be after Esc.
class TerminalCaptureE2e : public WorkbenchE2e {
 protected:
  TerminalCaptureE2e() : WorkbenchE2e(WB_WORKBENCH, 54, "terminal top line", "termcapture") {}
};

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t state = line.rfind(')') + 2;
  return state < line.size() && line[state] == 'Z';
}

TEST_F(TerminalCaptureE2e, TheCaptureIsWholeWhenTheTerminalClosesOrTheProgramIsEnded) {
  std::string lines, want = "";
  for (int i = 0; i < 30; i++) {
    char line[96];
    std::snprintf(line, sizeof line, "%-79.79s\r\n",
                  ("received line " + std::to_string(i)).c_str());
    lines += line;
    want += std::string(line, 79) + "\r\n\r\n";
  }
  for (const char* how : {"hang-up", "SIGTERM"}) {
    SCOPED_TRACE(how);
    TestLine line;
    ASSERT_TRUE(line.ok());
    const std::string capture = (folder / (std::string(how) + ".cap")).string();
    auto tmux = std::make_unique<TmuxSession>();
    ASSERT_TRUE(tmux->start("xterm-256color", shell_quote(WB_WORKBENCH) + " --com1 " + line.path(),
                            folder.string(), false));
    ASSERT_TRUE(pass_start_screen(*tmux)) << tmux->capture();
    ASSERT_TRUE(tmux->wait_for_text("Quit")) << tmux->capture();
    tmux->send("t");
    ASSERT_TRUE(tmux->wait_for_text("TERMINAL EMULATOR")) << tmux->capture();
    tmux->send("F7");
    ASSERT_TRUE(tmux->wait_for_text("SEND TO FILE")) << tmux->capture();
    tmux->send(capture, true);
    tmux->send("Enter");
    ASSERT_TRUE(tmux->wait_for_text("<File>")) << tmux->capture();
    line.send(lines, 0);
    ASSERT_TRUE(tmux->wait_for_text("received line 29")) << tmux->capture();
    const pid_t pid = std::atoi(tmux->format("#{pane_pid}").c_str());
    ASSERT_GT(pid, 0);
    if (std::string(how) == "SIGTERM")
      ::kill(pid, SIGTERM);
    else
      tmux.reset();  // the pane's terminal goes away under the program
    for (int i = 0; i < 500 && !process_gone(pid); i++) ::usleep(10000);
    EXPECT_TRUE(process_gone(pid)) << "the program did not end";
    EXPECT_EQ(whole_file(capture), want);
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalEmulatorE2e,
                         ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('-'));
                         });

}  // namespace
