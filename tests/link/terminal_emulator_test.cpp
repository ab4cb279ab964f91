// The terminal emulator against a controller end of a pty: what the screen shows, what goes
// to the printer and the capture file, what keys send.
#include "link/terminal_emulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/line_lost.h"
#include "link/terminal_text.h"
#include "platform/host/clock.h"
#include "platform/host/disk.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/support/fake_line.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Runs the terminal on the serial line of a FakeLine, with a clean toolkit, fresh settings and a
// folder of its own. A test queues its keys and script steps first, then calls
// terminal_emulator(), which keeps control until Esc. So whatever has to be seen while the
// terminal is up is recorded inside the step conditions, and the checks on those records, on the
// received bytes and on the files come after it returns.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    set_key_filter(key_trap_dispatch);  // as at start-up: the form traps need it
    clock_use_real();
    xct_link();
    xc_entr(16);
    // Settings and message texts are shared by the whole program, so both are reset here; a test
    // that changes the baud rate or a message does not pass it on to the next. Tests that look for
    // a message from this table must fill it in themselves.
    settings = Settings{};
    settings.baud_rate = 6;
    for (auto& line : message_lines) line[0] = 0;
    std::snprintf(message_lines[MSG_TERMINAL_TOP_LINE], sizeof message_lines[MSG_TERMINAL_TOP_LINE],
                  " TERMINAL");
    // The process id keeps two runs of the test program at the same time out of each other's
    // files, which matters because TearDown deletes the whole folder.
    dir = std::string(::testing::TempDir()) + "/term" + std::to_string(::getpid());
    std::string cmd = "mkdir -p " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    printout = dir + "/printout";
    ::setenv("WORKBENCH_PRINTER", printout.c_str(), 1);
    ASSERT_TRUE(line.open());
    // Steps left over from a test that ended early would otherwise type their keys into this one.
    clear_wait_script();
  }
  void TearDown() override {
    clear_wait_script();
    xc_exit();
    serial_set_port_path(0, nullptr);
    ::unsetenv("WORKBENCH_PRINTER");
    std::string cmd = "rm -rf " + dir;
    std::system(cmd.c_str());
  }
  std::string dir, printout;
  FakeLine line;
};

// Enter is echoed as CR, then the reply follows. CR and LF are each stored as a full line end in
// the capture file, so the echo gives one, and the pair after AB gives two. The printer gets one
// LF for each of them in the same way, while the screen takes CR LF as a single line end.
TEST_F(TerminalTest, CrLfIsOneLineEndOnScreenAndTwoInFileAndPrinter) {
  std::string capture = dir + "/cap.txt";
  line.replies = "AB\r\nCD";
  keyboard_type(KEY_F5);  // printing on
  keyboard_type(KEY_F7);  // capture dialog
  type_text_when([] { return screen_shows("SEND TO FILE"); }, capture + "\r");
  // Enter goes to the controller as CR; its echo and the reply follow.
  type_when([] { return !screen_shows("SEND TO FILE"); }, KEY_ENTER);
  // The last text of the reply is the signal to leave: an Esc queued at once could end the
  // terminal before the controller had answered.
  type_when([] { return screen_shows("CD"); }, KEY_ESC);
  // Should the script stall, the terminal would sit waiting for a key; this handler turns that
  // into a failure.
  keyboard_set_starve_handler(
      [] { FAIL() << "the terminal waited for a key the test did not give"; });
  EXPECT_EQ(terminal_emulator(), 0);
  // Zero means that every step found its condition true and typed its key. Without this check a
  // test could pass although part of its script was skipped.
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(line.received.substr(2), "\r");  // after the port check's two blanks
  EXPECT_EQ(file_contents(capture), "\r\nAB\r\n\r\nCD");
  EXPECT_EQ(file_contents(printout), "\nAB\n\nCD");
}

TEST_F(TerminalTest, ScreenRulesWrapScrollAndBackspace) {
  std::string lines;
  for (int i = 0; i < 30; i++) lines += "L" + std::to_string(i) + "\r";
  // 80 characters fill a row, so the y starts the next one. The 30 short lines after it are more
  // than the text area holds and push all of that off the top.
  line.replies = std::string(80, 'x') + "y\r" + lines;
  keyboard_type(KEY_ENTER);
  Cell last[SCREEN_CELLS];
  static Cell* out = last;
  type_when([] { return screen_shows("L29"); }, KEY_ESC);
  type_when(
      [] {
        std::memcpy(out, video_memory(), sizeof(Cell) * SCREEN_CELLS);
        return true;
      },
      0);
  terminal_emulator();
  auto row = [&](int r) {
    std::string s;
    // Cells are stored row by row, 80 to a row, hence r * 80 + c. Trailing blanks are cut
    // afterwards so that a row can be compared with its bare text.
    for (int c = 0; c < 80; c++) s += char(last[r * 80 + c].ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  // Rows 1-22 hold the newest lines; the one after the last CR is empty.
  EXPECT_EQ(row(22), "L29");
  // 22 rows ending with L29 begin with L8, as 29 - 21 = 8. Row 0 is the top line and does not
  // scroll.
  EXPECT_EQ(row(1), "L8");
  EXPECT_EQ(row(23), "");
  // The first cell of row 22 checks that text on a row brought in by scrolling has the terminal's
  // colours.
  EXPECT_EQ(last[22 * 80].attr, TERMINAL_ATTR);
}

// The echoed Enter moves from row 1 to row 2, so the 80 x's fill row 2 exactly and the y must
// stand alone at the start of row 3.
TEST_F(TerminalTest, WrapAfterEightyCharacters) {
  line.replies = std::string(80, 'x') + "y";
  keyboard_type(KEY_ENTER);
  static std::string row2, row3;
  type_when(
      [] {
        if (!screen_shows("y")) return false;
        row2 = screen_row(2);
        row3 = screen_row(3);
        return true;
      },
      KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(row2, std::string(80, 'x'));
  EXPECT_EQ(row3, "y");
}

// The text area starts at row 1, column 0. A backspace there has no column to its left and no text
// row above, so the cursor goes to the last column of the same row, and that cell is blanked.
TEST_F(TerminalTest, BackspaceAtTheTopLeftGoesToColumn79) {
  static int cursor_row = -1, cursor_col = -1;
  static Cell corner;
  keyboard_type(KEY_BACKSPACE);  // sent, echoed, shown
  type_when(
      [] {
        screen_cursor(&cursor_row, &cursor_col);
        corner = screen_cell(1, 79);
        return cursor_col == 79;
      },
      KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(line.received.substr(2), "\b");
  EXPECT_EQ(cursor_row, 1);
  EXPECT_EQ(cursor_col, 79);
  EXPECT_EQ(corner.ch, ' ');
  EXPECT_EQ(corner.attr, TERMINAL_ATTR);
}

// From row 1, column 0, two Downs lead to row 3, and two Rights less one Left to column 1; the
// echoed q must land there. The arrows only move the cursor: q is the only key the controller
// receives.
TEST_F(TerminalTest, ArrowKeysMoveWhereReceivedTextGoes) {
  for (int k :
       {int(KEY_DOWN), int(KEY_DOWN), int(KEY_RIGHT), int(KEY_RIGHT), int(KEY_LEFT), int('q')})
    keyboard_type(k);
  static Cell at;
  type_when(
      [] {
        at = screen_cell(3, 1);
        return at.ch == 'q';
      },
      KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(line.received.substr(2), "q");
  EXPECT_EQ(at.attr, TERMINAL_ATTR);
}

TEST_F(TerminalTest, MoreThanABufferfulWaitingLosesNothing) {
  std::string capture = dir + "/big.txt";
  std::string big;
  // A running alphabet, not one repeated letter, lets a dropped or swapped piece show up in the
  // comparison. The "!" put after it occurs nowhere else and marks the end of the reply.
  for (int i = 0; i < 6000; i++) big += char('a' + i % 26);
  line.replies = big + "!";
  keyboard_type(KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, capture + "\r");
  type_when([] { return !screen_shows("SEND TO FILE"); }, KEY_ENTER);
  type_when([] { return screen_shows("!"); }, KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(file_contents(capture), "\r\n" + big + "!");
}

TEST_F(TerminalTest, TheCaptureFileHoldsWhatCameWhileTheTerminalIsStillOpen) {
  // 30 lines of 81 bytes: far less than any block a file stream keeps back.
  static std::string capture, lines, seen;
  capture = dir + "/through.txt";
  // The strings are static so that the conditions can use them without captures. They outlive the
  // test, and a repeated run in the same process would append to the old text.
  lines.clear();
  for (int i = 0; i < 30; i++) {
    // Hides the fixture's `line` inside this loop only; after it the name means the controller
    // again.
    char line[96];
    std::snprintf(line, sizeof line, "%-78.78s\r\n", ("line " + std::to_string(i)).c_str());
    lines += line;
  }
  line.replies = lines + "> ";
  keyboard_type(KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, capture + "\r");
  type_when([] { return !screen_shows("SEND TO FILE"); }, KEY_ENTER);
  // Looked at the moment the prompt is on the screen, the terminal not yet left.
  type_when(
      [] {
        // Both texts are required, because the prompt's characters alone do not prove that the
        // last line has arrived.
        if (!screen_shows("> ") || !screen_shows("line 29")) return false;
        seen = file_contents(capture);
        return true;
      },
      KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(wait_script_left(), 0u);
  std::string want = "\r\n";  // the echoed Enter
  // CR and LF each become a CR LF pair, so a line of 78 characters takes 82 bytes in the file.
  for (char c : lines) want += c == '\r' || c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(seen, want + "> ");
  // The same content after leaving shows that closing neither adds nor repeats anything.
  EXPECT_EQ(file_contents(capture), want + "> ");
}

// The printer path lies in a folder that does not exist, so F5 ends in a message, and answering n
// to the replace question ends the capture in one too. Both must leave their flag out of the top
// line, and the old file must keep its text.
TEST_F(TerminalTest, NoPrinterAndNoToReplacingKeepTheFlagsOff) {
  std::string capture = dir + "/old.txt";
  std::ofstream(capture) << "keep me";
  ::setenv("WORKBENCH_PRINTER", "/no/such/dir/lp0", 1);
  static std::string top_line;
  keyboard_type(KEY_F5);
  type_when([] { return screen_shows("Printer Not Ready"); }, KEY_ENTER);
  type_when([] { return !screen_shows("Printer Not Ready"); }, KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, capture + "\r");
  type_when([] { return screen_shows("Do you really want to replace this program?"); }, 'n');
  type_when([] { return screen_shows("Cannot open file."); }, KEY_ENTER);
  type_when(
      [] {
        // Row 0 is read only once the message and the dialog are both gone, so the flags are
        // judged after the refusal is over.
        if (screen_shows("Cannot open file.") || screen_shows("SEND TO FILE")) return false;
        top_line = screen_row(0);
        return true;
      },
      KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(file_contents(capture), "keep me");
  EXPECT_EQ(top_line, " TERMINAL");  // neither <File> nor <Print>
}

TEST_F(TerminalTest, AFolderADeviceAFifoOrAMissingFolderIsRefusedAtOnceWithTheReason) {
  const std::string folder = dir + "/sub", fifo = dir + "/fifo";
  ASSERT_EQ(std::system(("mkdir " + folder + " && echo x > " + folder + "/f").c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it for writing would wait for good
  static std::vector<std::string> told;
  // Static, so entries from an earlier run in the same process would make the list too long.
  told.clear();
  const std::string paths[] = {folder, "/dev/null", fifo, dir + "/none/cap.txt"};
  const std::string reasons[] = {folder + " is a folder.", "/dev/null is a device, not a file.",
                                 fifo + " is a FIFO, not a file.",
                                 "There is no folder " + dir + "/none."};
  for (size_t i = 0; i < 4; i++) {
    // Waiting for the previous message to go as well keeps F7 from being typed into it.
    type_when([] { return !screen_shows("SEND TO FILE") && !screen_shows("Cannot"); }, KEY_F7);
    type_text_when([] { return screen_shows("SEND TO FILE"); }, paths[i] + "\r");
    // The first thing after the dialog: the message, never the question about replacing.
    const std::string reason = reasons[i];
    // The reason is captured by value because the condition runs later, inside
    // terminal_emulator(), when this loop is long over. Each branch that returns true adds one
    // entry first, so `told` ends with exactly one per path, in the order of `paths`.
    type_when(
        [reason] {
          if (screen_shows("replace")) {
            told.push_back("asked");
            return true;
          }
          if (!screen_shows("Cannot open file.")) return false;
          told.push_back(screen_shows(reason) ? reason : "no reason");
          return true;
        },
        KEY_ENTER);
  }
  type_when([] { return !screen_shows("Cannot"); }, KEY_ESC);
  terminal_emulator();
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(told, std::vector<std::string>(std::begin(reasons), std::end(reasons)));
  EXPECT_EQ(file_contents(folder + "/f"), "x\n");
  // The refusal must not create the missing folder on the way.
  EXPECT_NE(::access((dir + "/none").c_str(), F_OK), 0);
}

TEST_F(TerminalTest, ANearlyFullDiskStopsCapturingAndANewFileCountsFromZero) {
  // 1100 bytes free: capturing stops once more than 76 bytes went to the file.
  set_free_space_source([](const char*) { return int64_t(1100); });
  std::snprintf(message_lines[MSG_DISK_NEARLY_FULL], sizeof message_lines[MSG_DISK_NEARLY_FULL],
                "Disk nearly full.");
  std::string first = dir + "/one.txt", second = dir + "/two.txt";
  static std::string first_name, second_name;
  first_name = first + "\r";
  second_name = second + "\r";
  // More than the limit lets through. With the echoed CR counted as one character, the 77th a has
  // 1 + 76 = 77 before it, which is more than 76, so it is the last one stored and the other 23
  // reach only the screen.
  line.replies = std::string(100, 'a');
  keyboard_type(KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, first_name);
  type_when([] { return !screen_shows("SEND TO FILE"); }, KEY_ENTER);
  type_when([] { return screen_shows("Disk nearly full."); }, KEY_ENTER);
  // The second file: its count starts again, so 60 more bytes do not stop it.
  type_when([] { return !screen_shows("Disk nearly full.") && !screen_shows("<File>"); }, KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, second_name);
  // No Enter follows, so the second file gets only the echoes and no line end. The 100 a's leave
  // 20 on their second row, and 20 + 60 = 80: the b's just fit on that row and can be looked for
  // as one unbroken run.
  type_text_when([] { return !screen_shows("SEND TO FILE"); }, std::string(60, 'b'));
  static bool still_capturing = false;
  type_when(
      [] {
        if (!screen_shows(std::string(60, 'b'))) return false;
        still_capturing = screen_shows("<File>");
        return true;
      },
      KEY_ESC);
  terminal_emulator();
  // The replaced source is shared by the whole program; left in place, it would tell later tests
  // that the disk is nearly full.
  set_free_space_source(nullptr);
  EXPECT_EQ(wait_script_left(), 0u);
  // The first file keeps what was written up to the stop: the echoed CR (stored as CR LF) and
  // the characters up to the one counted when more than 76 had gone before it.
  EXPECT_EQ(file_contents(first), "\r\n" + std::string(77, 'a'));
  EXPECT_TRUE(still_capturing);
  EXPECT_EQ(file_contents(second), std::string(60, 'b'));
}

// Counts cells over the whole screen, so the characters need not stand together or on one row. It
// suits only characters that no label on the screen contains, such as the lower-case letters used
// here.
int shown_count(char c) {
  int n = 0;
  for (int i = 0; i < SCREEN_CELLS; i++) n += video_memory()[i].ch == uint8_t(c);
  return n;
}

TEST_F(TerminalTest, APasteIsEchoedOnScreenWhileItIsSentAndEscDropsTheRest) {
  // 400 keys at 4800 baud take most of a second; the echoes must show while they go, and Esc
  // typed then must leave without the rest being sent.
  settings.baud_rate = 3;
  keyboard_type_text(std::string(400, 'a').c_str());
  type_when([] { return shown_count('a') >= 20; }, KEY_ESC);
  EXPECT_EQ(terminal_emulator(), 0);
  EXPECT_EQ(wait_script_left(), 0u);
  size_t sent = line.received.size() - 2;  // after the port check's two blanks
  // Esc is typed only after 20 echoes are on the screen, so at least 20 keys must have gone out.
  EXPECT_GE(sent, 20u);
  EXPECT_LT(sent, 200u) << "the keys queued behind Esc were sent";
  // Nothing but a's after the two blanks: the Esc itself is not sent to the controller.
  EXPECT_EQ(line.received.find_first_not_of('a', 2), std::string::npos);
}

// A watchdog for a test whose terminal would wait on for good when what it waits for never
// comes: Esc after `seconds`, and a failure saying what did not happen.
class Watchdog {
 public:
  // The time runs from construction, so create it right before terminal_emulator(). Its wait
  // source is serviced while the program waits, which is how it can act although the test itself
  // is held inside the call.
  Watchdog(int seconds, const char* what) {
    give_up_us = clock_now_us() + int64_t(seconds) * 1000000;
    what_ = what;
    WaitSource source;
    source.deadline = [](void*) { return give_up_us; };
    source.service = [](void*) {
      if (give_up_us > 0 && clock_now_us() >= give_up_us) {
        // Cleared first, so that the test above fails from now on and there is one report and one
        // Esc, however often the source is serviced again.
        give_up_us = 0;
        std::string screen;
        for (int r = 0; r < SCREEN_ROWS; r++) screen += screen_row(r) + "\n";
        ADD_FAILURE() << what_ << ", with the screen:\n" << screen;
        keyboard_type(KEY_ESC);
      }
    };
    id_ = wait_add(source);
  }
  ~Watchdog() { wait_remove(id_); }

 private:
  // The callbacks capture nothing and ignore their argument, so deadline and text are static. Two
  // watchdogs alive at once would share them, the later one overwriting the earlier.
  static inline int64_t give_up_us = 0;
  static inline const char* what_ = "";
  WaitId id_;
};

// Gives status messages a place on row 24, where the tests read them. The window number is shared
// state, so a test that calls this sets status_window back to -1 when the terminal has returned.
void open_status_line() {
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
}

TEST_F(TerminalTest, ALostLineIsWaitedForAndTheTerminalGoesOnWhenItComesBack) {
  // The adapter pulled while the user only watches: the hang-up itself is told, the terminal
  // stays; keys typed meanwhile are not sent (said once); the device back, it goes on.
  open_status_line();
  static FakeLine* the_line;
  // Assigned separately, as a static's initialiser runs only once, while each test run has a new
  // fixture and so a new line.
  the_line = &line;
  static int64_t lost_at;
  line.hangup_after = 3;  // the port check's two blanks, then one key
  keyboard_type('a');
  type_when(
      [] {
        // Overwritten each time the condition is tried, so it ends up holding the moment the
        // message was first seen.
        lost_at = clock_now_us();
        return screen_row(24) == " " + lost_line_text() + " Waiting for it; Esc leaves.";
      },
      'x');
  type_when(
      [] { return screen_row(24).rfind(" Keys are not sent while the line is lost", 0) == 0; },
      'y');
  static std::string after_y;
  type_when(
      [] {
        after_y = screen_row(24);
        return the_line->open();  // the device is there again, at the same path
      },
      KEY_F9);
  static int64_t back_at;
  type_when(
      [] {
        back_at = clock_now_us();
        return screen_row(24) == " The line to the controller is back (COM1).";
      },
      'b');
  type_when([] { return screen_row(1).find('b') != std::string::npos; }, KEY_ESC);  // its echo
  Watchdog watchdog(5, "the lost line or its return was not told");
  EXPECT_EQ(terminal_emulator(), 0);
  status_window = -1;
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(after_y,
            " Keys are not sent while the line is lost (COM1); waiting for it. Esc leaves.");
  EXPECT_LT(back_at - lost_at, 1500000) << "tried again every half second";
  // Compared without skipping two bytes: the reopened line begins with nothing received, and no
  // port check comes before the b.
  EXPECT_EQ(line.received, "b") << "keys typed while the line was lost were sent";
}

TEST_F(TerminalTest, PagingBackWhileBytesComeAndAnyOtherKeyReturningFirst) {
  open_status_line();
  static std::string top_back, top_later, row1_back, row1_later, live_row;
  // An empty string is what tells the step below that it is in its first phase, so text from an
  // earlier run would make it skip that phase.
  top_back.clear();
  line.replies = "";
  for (int i = 0; i < 60; i++) line.replies += "old " + std::to_string(i) + "\r\n";
  static FakeLine* the_line;
  the_line = &line;
  keyboard_type(KEY_ENTER);
  type_when([] { return screen_shows("old 59"); }, KEY_PGUP);
  // One step: what the view showed, then bytes sent while it looks back, then the view again.
  type_when(
      [] {
        // The first time the view is up, this records it, sends two more lines and returns false,
        // which keeps the step waiting. Those lines move the live rows on by two, so the same view
        // is now 25 rows back, not 23.
        if (top_back.empty()) {
          if (!screen_shows(" Looking back 23 rows")) return false;
          top_back = screen_row(0);
          row1_back = screen_row(1);
          the_line->send("new 0\r\nnew 1\r\n");
          return false;
        }
        if (!screen_shows(" Looking back 25 rows")) return false;
        top_later = screen_row(0);
        row1_later = screen_row(1);
        return true;
      },
      'q');  // back to the live rows, and sent
  type_when(
      [] {
        if (!screen_shows("new 1") || !screen_shows("q")) return false;
        live_row = screen_row(0);
        return true;
      },
      KEY_F3);
  type_when([] { return !screen_shows("new 1"); }, KEY_PGUP);  // nothing to look back at now
  static std::string after_clear;
  type_when(
      [] {
        after_clear = screen_row(0);
        return true;
      },
      KEY_ESC);
  // Taken before the run, so that the difference counts only the beeps of this terminal session;
  // the earlier PgUp, which had rows to show, must not ring.
  const int beeps = display_beep_count();
  Watchdog watchdog(5, "the view did not page as it should");
  terminal_emulator();
  status_window = -1;
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(top_back, " Looking back 23 rows");
  // The text area has 23 rows. The live ones hold old 38 to old 59 and the empty row after them,
  // so the 23 rows before those run from old 15 to old 37.
  EXPECT_EQ(row1_back, "old 15") << "the rows before the live ones";
  EXPECT_EQ(top_later, " Looking back 25 rows") << "the view stays on its rows";
  EXPECT_EQ(row1_later, "old 15");
  EXPECT_EQ(live_row, " TERMINAL");
  EXPECT_EQ(line.received.substr(2), "\rq");
  EXPECT_EQ(after_clear, " TERMINAL");
  EXPECT_EQ(display_beep_count(), beeps + 1) << "PgUp with nothing kept rings once";
}

TEST_F(TerminalTest, TimeStampsHexAndASessionLogFromTheKeysLeaveTheCaptureAsItWas) {
  ::setenv("TZ", "UTC", 1);
  // Makes the C library take up the zone just set; the expected stamps are in UTC and must not
  // depend on the machine's own zone.
  tzset();
  terminal_set_wall_clock([] { return int64_t(1799002201) * 1000000; });  // 2027-01-03 18:50:01
  char old_folder[4096];
  // The working folder belongs to the whole process, so it is remembered here and restored after
  // the run.
  ASSERT_NE(::getcwd(old_folder, sizeof old_folder), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);  // where the offered log name is made
  line.replies = "ok\r\n";
  static std::string top, row1, row2, row3;
  static uint8_t stamp_attr, text_attr;
  keyboard_type(KEY_F7);
  type_text_when([] { return screen_shows("SEND TO FILE"); }, "cap.txt\r");
  type_when([] { return !screen_shows("SEND TO FILE"); }, KEY_F8);
  type_when(
      [] { return screen_shows("SESSION LOG") && screen_shows("session-20270103-185001.log"); },
      KEY_ENTER);
  type_when([] { return !screen_shows("SESSION LOG"); }, KEY_F4);
  type_text_when([] { return screen_shows("<Time>"); }, "1LIST");
  type_when([] { return screen_shows("1LIST"); }, KEY_ENTER);
  type_when([] { return screen_shows("ok"); }, KEY_F6);
  type_text_when([] { return screen_shows("<Hex>"); }, "A");
  type_when(
      [] {
        if (!screen_shows(" 41")) return false;
        top = screen_row(0);
        row1 = screen_row(1);
        row2 = screen_row(2);
        row3 = screen_row(3);
        stamp_attr = attr_at(1, 0);
        // A stamp such as "18:50:01.000 " is 13 characters long with its blank, in columns 0 to
        // 12, so column 13 is the first cell of the text itself.
        text_attr = attr_at(1, 13);
        return true;
      },
      KEY_F8);
  type_when([] { return !screen_shows("<Log>"); }, KEY_ESC);
  Watchdog watchdog(5, "the keys did not do what they should");
  terminal_emulator();
  terminal_set_wall_clock(nullptr);
  ASSERT_EQ(::chdir(old_folder), 0);
  ::unsetenv("TZ");
  tzset();
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(top, " TERMINAL                       <Time>    <Hex>    <Log>    <File>");
  EXPECT_EQ(row1, "18:50:01.000 1LIST");
  EXPECT_EQ(row2, "18:50:01.000 ok");
  EXPECT_EQ(row3, "18:50:01.000 41");
  EXPECT_EQ(stamp_attr, 0x1E);
  EXPECT_EQ(text_attr, TERMINAL_ATTR);
  // The echo of 1LIST is logged before the typed line because a typed line is entered only when
  // Enter ends it. The two A lines were never ended; closing the log with the second F8 writes
  // them out.
  EXPECT_EQ(file_contents(dir + "/session-20270103-185001.log"),
            "# workbench session log, COM1 (" + line.slave_path +
                "), 2027-01-03\n"
                "# \"<\" received, \">\" typed\n"
                "18:50:01.000 < 1LIST\n"
                "18:50:01.000 > 1LIST\n"
                "18:50:01.000 < ok\n"
                "18:50:01.000 < A\n"
                "18:50:01.000 > A\n");
  // Neither stamps nor hex reach the capture: the A shown as 41 is stored as A. The blank line
  // comes from CR and LF each being stored as a line end.
  EXPECT_EQ(file_contents(dir + "/cap.txt"), "1LIST\r\nok\r\n\r\nA");
}

// The two keys around the paste only mark its limits and must not be sent; the controller gets
// just the three letters.
TEST_F(TerminalTest, ABracketedPasteGoesOutLikeTypedKeys) {
  keyboard_type(KEY_PASTE_BEGIN);
  keyboard_type_text("abc");
  keyboard_type(KEY_PASTE_END);
  type_when([] { return shown_count('c') >= 1; }, KEY_ESC);
  EXPECT_EQ(terminal_emulator(), 0);
  EXPECT_EQ(line.received.substr(2), "abc");
}

// Here Esc is already in the queue before the terminal starts, behind keys that would take about
// six seconds at ten bits each. Sending fewer than 100 of them shows that Esc is acted on without
// waiting for its turn.
TEST_F(TerminalTest, EscBehindALongPasteLeavesAtOnce) {
  settings.baud_rate = 3;
  keyboard_type_text(std::string(3000, 'b').c_str());
  keyboard_type(KEY_ESC);
  EXPECT_EQ(terminal_emulator(), 0);
  EXPECT_LT(line.received.size() - 2, 100u);
}

}  // namespace
