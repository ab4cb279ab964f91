// Download and upload against a controller end of a pty: the exact bytes sent, the pauses,
// what lands in the editor's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "link/download.h"
#include "link/port_check.h"
#include "link/upload.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/support/fake_line.h"
#include "tests/support/line_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_line_test(6);
    std::snprintf(message_lines[MSG_ASK_DOWNLOAD], sizeof message_lines[MSG_ASK_DOWNLOAD],
                  "Send it?");
    std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                  "1LIST");
    clear_wait_script();
    ASSERT_TRUE(line.open());
    editor = make_editor(3, 0, 23, 79, 16384, nullptr, 9, 80);
    ASSERT_NE(editor, nullptr);
    eb = editor.get();
    work.assign(16385, 0);
    keyboard_set_starve_handler([] { FAIL() << "waited for a key the test did not give"; });
  }
  void TearDown() override {
    clear_wait_script();
    editor.reset();
    xc_exit();
    serial_set_port_path(0, nullptr);
  }
  void set_text(const std::string& text) {
    edit_buffer_clear(eb);
    for (char c : text) edit_buffer_append(eb, uint8_t(c));
  }
  std::string text() const { return std::string(reinterpret_cast<char*>(eb->text()), eb->length); }
  std::string trimmed_entry() const {
    std::string e = message_lines[MSG_UPLOAD_COMMAND];
    while (!e.empty() && e.back() == ' ') e.pop_back();
    return e;
  }
  // What went out after the port check's probe of two blanks.
  std::string sent() const { return line.received.substr(2); }
  // Ticks between byte i of sent() and the next one.
  double gap_ticks_after(size_t i) const {
    return double(line.received_at[i + 3] - line.received_at[i + 2]) / double(TICK_US);
  }

  FakeLine line;
  EditorPtr editor;
  EditBuffer* eb = nullptr;  // the editor's, for the calls that borrow it
  std::vector<uint8_t> work;
};

TEST_F(TransferTest, DownloadOfAnEmptyTextSendsOnlyTheFinalCr) {
  keyboard_type('y');
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "\r");
}

TEST_F(TransferTest, DownloadLeavesOutCommentsAndTurnsLineEndsIntoCr) {
  set_text("AB;note\rCD ; more\rEF");
  keyboard_type('y');
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "AB\rCD \rEF\r");
  EXPECT_EQ(text(), "AB;note\nCD ; more\nEF");  // the text itself is untouched
}

// A word the editor broke for the screen only goes out whole; a soft line end at a blank goes
// out as CR, as a hard one does.
TEST_F(TransferTest, DownloadSendsTheTextAsTyped) {
  const std::string raw =
      std::string("1D20") + char(SCREEN_LINE_END) + "000 1G" + char(SOFT_LINE_END) + "1T\n2G";
  std::memcpy(eb->text(), raw.data(), raw.size());
  eb->length = uint16_t(raw.size());
  *eb->end() = END_OF_TEXT;
  keyboard_type('y');
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "1D20000 1G\r1T\r2G\r");
  EXPECT_EQ(text(), raw);
}

// A remark the editor wrapped stays a remark to its end, and a wrapped quoted text goes out
// whole: neither half of them reaches the controller as a command line of its own.
TEST_F(TransferTest, AWrappedRemarkOrQuotedTextIsNotCutByALineEnd) {
  const char soft = char(SOFT_LINE_END);
  const std::string raw = std::string("1A10 ; then back off for the") + soft + "1G signal\n" +
                          "1DTXT\"READY NOW" + soft + "PLEASE\" 1XT" + soft + "2G";
  std::memcpy(eb->text(), raw.data(), raw.size());
  eb->length = uint16_t(raw.size());
  *eb->end() = END_OF_TEXT;
  keyboard_type('y');
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "1A10 \r1DTXT\"READY NOW PLEASE\" 1XT\r2G\r");
  EXPECT_EQ(text(), raw);
}

TEST_F(TransferTest, DownloadPausesAfterTheSequenceCommands) {
  set_text("1XE 5\rxt\rAXE 7\rX;cmt XT\rxD 3\rQ");
  keyboard_type('y');
  download(eb, work.data(), work.size());
  const std::string expected = "1XE 5\rxt\rAXE 7\rX\rxD 3\rQ\r";
  ASSERT_EQ(sent(), expected);
  // A pause of 9 ticks follows: the blank of "XE ", the CR of "xt", the blank of "AXE ", and the
  // CR after the comment ending in "XT" (the copy's two bytes before that CR are looked at),
  // and the blank of "xD ".
  std::vector<size_t> paused_after = {3, 8, 12, 16, 19};
  for (size_t i = 0; i + 1 < expected.size(); i++) {
    bool pause = std::find(paused_after.begin(), paused_after.end(), i) != paused_after.end();
    if (pause)
      EXPECT_GE(gap_ticks_after(i), 8.5) << "after byte " << i;
    else
      EXPECT_LT(gap_ticks_after(i), 4.0) << "after byte " << i;
  }
}

TEST_F(TransferTest, DownloadShowsNinetyNinePercentAtTheEnd) {
  set_text(std::string(150, 'a'));
  keyboard_type('y');
  static std::string last_percent;
  type_when(
      [] {
        // The box: "    % Downloaded. ..." is 43 wide, its text from column 19 on row 10.
        if (screen_text(10, 23, 13) == "% Downloaded.") last_percent = screen_text(10, 19, 4);
        return false;
      },
      0);
  download(eb, work.data(), work.size());
  clear_wait_script();
  EXPECT_EQ(last_percent, "  99");
}

TEST_F(TransferTest, DownloadAnsweredNoSendsNothing) {
  set_text("1XE 5");
  keyboard_type('n');
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "");
}

TEST_F(TransferTest, EscStopsTheDownloadAtTheEndOfALineAndKeepsOtherKeys) {
  std::string program;
  for (int i = 0; i < 20; i++) program += "1D1059\r";
  set_text(program);
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  keyboard_type('y');
  // Esc, then two keys for the editor, while the fourth line is half sent.
  type_text_when([this] { return line.received.size() >= 2 + 3 * 7 + 3; }, "\x1bqw");
  static std::string status;
  status.clear();
  type_when(
      [] {
        if (!screen_shows("Download stopped at the end of a line.")) return false;
        status = screen_row(24);
        return true;
      },
      KEY_ENTER);
  download(eb, work.data(), work.size());
  int held = 0, all = 0;
  ASSERT_EQ(
      std::sscanf(status.c_str(), "The controller holds only part of the program: %d of %d lines.",
                  &held, &all),
      2)
      << status;
  EXPECT_EQ(all, 20);
  EXPECT_GE(held, 4);  // the line that was half sent when Esc came, at least
  EXPECT_LT(held, 20);
  std::string whole;
  for (int i = 0; i < held; i++) whole += "1D1059\r";
  EXPECT_EQ(sent(), whole + "\r");  // whole lines only, then the final CR
  ASSERT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), 'q');
  EXPECT_EQ(read_key(), 'w');
  EXPECT_FALSE(key_waiting());
  close_window(status_window);
  status_window = -1;
}

TEST_F(TransferTest, EscDuringTheLastLineSendsTheWholeProgramWithoutAWord) {
  // No box: one would wait for a key, which fails the test.
  const std::string last = "1D2" + std::string(70, '0');  // one line at the width of 80
  set_text("1D1\r" + last);
  keyboard_type('y');
  type_when([this] { return line.received.size() >= 2 + 8; }, KEY_ESC);
  download(eb, work.data(), work.size());
  EXPECT_EQ(sent(), "1D1\r" + last + "\r");
  EXPECT_EQ(wait_script_left(), 0u);
}

TEST_F(TransferTest, AnUploadThatGetsNoReplyLeavesTheTextAsItWas) {
  set_text("1A10\r1V5");
  eb->cursor_offset = 3;
  keyboard_type(KEY_ENTER);  // the controller echoes the command, then says nothing
  static bool told = false;
  told = false;
  type_when([] { return told = screen_shows("No reply from the controller: the text was left"); },
            KEY_ENTER);
  upload(eb);
  status_window = -1;
  EXPECT_TRUE(told);
  EXPECT_EQ(sent(), "1LIST\r");
  EXPECT_EQ(text(), "1A10\n1V5");
  EXPECT_EQ(eb->cursor_offset, 3u);
}

TEST_F(TransferTest, UploadOfAnEmptyCommandSendsOnlyCr) {
  message_lines[MSG_UPLOAD_COMMAND][0] = 0;
  keyboard_type(KEY_ENTER);
  type_when([] { return screen_shows("No reply from the controller"); }, KEY_ENTER);
  upload(eb);
  EXPECT_EQ(sent(), "\r");
  EXPECT_EQ(eb->length, 0);
}

TEST_F(TransferTest, UploadTurnsUnderscoresIntoBlanksAndRemembersTheCommand) {
  line.replies = "A_B\rC";
  for (int i = 0; i < 5; i++) keyboard_type(KEY_RIGHT);  // after the command as it stands
  keyboard_type('2');
  keyboard_type(KEY_ENTER);
  upload(eb);
  EXPECT_EQ(sent(), "1LIST2\r");
  EXPECT_EQ(text(), "A B\nC");  // the command's echo, its CR included, was consumed
  EXPECT_STREQ(message_lines[MSG_UPLOAD_COMMAND], "1LIST2                                  ");
}

TEST_F(TransferTest, UploadEndsAtANulLikeSilence) {
  line.replies = std::string("AB\0CD", 5);
  keyboard_type(KEY_ENTER);
  upload(eb);
  EXPECT_EQ(text(), "AB");
}

TEST_F(TransferTest, EscDuringUploadKeepsTheTextAndStopsTheListing) {
  line.replies = std::string(3000, 'a');
  keyboard_type(KEY_ENTER);
  // The count in the box: "       bytes Received...." is 25 wide, its text from column 28.
  type_when([] { return screen_text(10, 28, 6) == "   100"; }, KEY_ESC);
  // A partial text looks like a whole one: a box says that it is not, on the status line.
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  static bool told;
  told = false;
  keyboard_set_starve_handler([] {
    told = screen_shows("The upload was stopped (Esc).") &&
           screen_shows("The text holds only what arrived: it is partial.");
    keyboard_type(KEY_ENTER);
  });
  upload(eb);
  status_window = -1;
  EXPECT_TRUE(told);
  EXPECT_GE(eb->length, 100);
  EXPECT_LT(eb->length, 3000);
  std::string got = text();
  EXPECT_GE(std::count(got.begin(), got.end(), 'a'), 100);
  // Lines broken at the width, for the screen only (no blank to break at).
  EXPECT_EQ(got.find_first_not_of("a\n\xa0"), std::string::npos);
  wait_serve(clock_now_us() + 100000);  // let the controller end take the last bytes
  std::string stop;
  for (int i = 0; i < 10; i++) stop += "K ";
  EXPECT_EQ(sent(), "1LIST\r" + stop);
}

// A full text stops the controller as Esc does, drops the rest of the listing and says that the
// text is only its start; the next transfer finds a quiet line.
TEST_F(TransferTest, AFullTextStopsTheListingAndLeavesTheLineQuiet) {
  const EditorPtr small_editor = make_editor(3, 0, 23, 79, 200, nullptr, 9, 80);
  ASSERT_NE(small_editor, nullptr);
  EditBuffer* small = small_editor.get();
  line.replies = std::string(3000, 'a');
  keyboard_type(KEY_ENTER);
  static int boxes = 0;
  boxes = 0;
  type_when([] { return screen_shows("Edit buffer is full") && ++boxes; }, KEY_ENTER);
  type_when([] { return screen_shows("the text holds the start of the listing") && ++boxes; },
            KEY_ENTER);
  upload(small);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(wait_script_left(), 0u);
  EXPECT_EQ(small->length, 199);
  std::string stop;
  for (int i = 0; i < 10; i++) stop += "K ";
  wait_serve(clock_now_us() + 100000);
  EXPECT_EQ(sent(), "1LIST\r" + stop);
  EXPECT_EQ(xc_test(current_port), 0) << "the rest of the listing was left on the line";
  keyboard_set_starve_handler([] { keyboard_type(KEY_ENTER); });
  EXPECT_EQ(port_check(0), 1);
}

// A byte that arrives between two passes of the wait wakes the next one: neither a pass's own
// service nor a look for a hang-up takes it into the driver's buffer, where the poll cannot
// see it (the terminal emulator, which sleeps in the wait, would not show an echo).
TEST_F(TransferTest, ABytePendingOnTheLineWakesTheWait) {
  ASSERT_EQ(xc_link(current_port, 0), 0);
  ASSERT_EQ(::write(line.master, "e", 1), 1);  // the controller sends, nobody has read yet
  usleep(50000);
  EXPECT_FALSE(serial_line_lost(current_port));
  const int64_t t0 = clock_now_us();
  EXPECT_TRUE(wait_serve(t0 + 1000000));
  EXPECT_LT(clock_now_us() - t0, 200000) << "the wait slept with the byte unseen";
  EXPECT_EQ(xc_test(current_port), 1);
  EXPECT_EQ(xc_getc(current_port), 'e');
}

TEST_F(TransferTest, ALineThatDropsEndsTheDownloadWithAMessage) {
  set_text(std::string(2000, 'a'));
  const std::string before = text();
  line.hangup_after = 100;
  keyboard_type('y');
  static bool told = false;
  told = false;
  type_when(
      [] {
        told = screen_shows("The line to the controller was lost (COM1).");
        return told;
      },
      KEY_ENTER);
  download(eb, work.data(), work.size());
  EXPECT_TRUE(told);
  EXPECT_EQ(text(), before);  // the text is kept
  // The next check finds the port gone.
  keyboard_set_starve_handler([] { keyboard_type(KEY_ENTER); });
  EXPECT_EQ(port_check(0), 0);
  EXPECT_EQ(last_port_check_result(), PORT_NO_UART);
}

TEST(UploadCommand, TheShippedCommandTakesTheDeviceAddress) {
  const struct {
    const char* command;
    int address;
    const char* sent;
  } cases[] = {{"1LIST", 1, "1LIST"}, {"1LIST", 5, "5LIST"}, {"1LIST", 16, "16LIST"},
               {"LIST", 5, "LIST"},   {"12", 5, "12"},       {"", 5, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(command_at_address(c.command, c.address), c.sent) << c.command << " " << c.address;
}

// With device address 5 the form offers 5LIST, and that is what goes out; the shipped command
// stays in entry 45, so it follows the address. A command typed over it is kept as typed.
TEST_F(TransferTest, TheFormOffersTheShippedCommandAtTheDeviceAddress) {
  settings.address = 4;  // 5
  compute_derived_values();
  static std::string offered;
  offered.clear();
  type_when(
      [] {
        offered = screen_shows("5LIST") ? "5LIST" : "";
        return screen_shows(" UPLOAD ");
      },
      KEY_ENTER);
  type_when([] { return screen_shows("No reply from the controller"); }, KEY_ENTER);
  upload(eb);
  EXPECT_EQ(offered, "5LIST");
  EXPECT_EQ(sent(), "5LIST\r");
  EXPECT_EQ(trimmed_entry(), "1LIST");
  EXPECT_EQ(upload_command(), "5LIST");

  // Typed over: 2LIST is the user's, whatever the address is afterwards.
  for (int i = 0; i < 5; i++) keyboard_type(KEY_DEL);
  keyboard_type_text("2LIST");
  keyboard_type(KEY_ENTER);
  type_when([] { return screen_shows("No reply from the controller"); }, KEY_ENTER);
  upload(eb);
  settings.address = 2;
  compute_derived_values();
  EXPECT_EQ(upload_command(), "2LIST");
  EXPECT_EQ(sent(), "5LIST\r  2LIST\r");  // the second port check's blanks between
}

TEST_F(TransferTest, UploadCancelledAtTheFormSendsNothing) {
  set_text("keep");
  set_abort_key(KEY_ESC);
  keyboard_type(KEY_ESC);
  upload(eb);
  set_abort_key(0);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(text(), "keep");
}

}  // namespace
