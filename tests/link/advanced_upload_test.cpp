// The advanced upload against ctlsim over a pty at 9600 baud (and, where exact reply bytes
// matter, against a scripted controller end): the directory and its screens, the keys of the
// list, what each choice puts in the editor, and the time-outs, Esc and a full text.
#include "link/advanced_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "link/advanced_upload_fetch.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/link/ctlsim_screen_fixture.h"
#include "tests/serial/ctlsim_fixture.h"
#include "tests/support/fake_line.h"
#include "tests/support/line_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// read_key found nothing to read: the test looks at the screen and gives the next key. Each
// on_starve runs once.
std::function<void()> on_starve;
void starve() {
  std::function<void()> fn;
  fn.swap(on_starve);
  if (fn)
    fn();
  else
    ADD_FAILURE() << "waited for a key the test did not give";
  if (!keyboard_typed_pending()) keyboard_type(KEY_ESC);
}

// Keys typed once the list waits for them: keys typed earlier are dropped while the directory
// arrives, as any key but Esc is.
void at_list(std::initializer_list<int> keys) {
  std::vector<int> k(keys);
  on_starve = [k] {
    for (int key : k) keyboard_type(key);
  };
}

// After the list's keys, the next wait for a key (a message box) runs fn.
void on_starve_after_list(std::function<void()> fn) {
  std::function<void()> first;
  first.swap(on_starve);
  on_starve = [first, fn] {
    if (first) first();
    on_starve = fn;
  };
}

// The list window's rows and the status line, as they stand.
std::string list_row(int row) { return screen_text(5 + row, 11, 16); }

const char* const SEQUENCE_1 = "1XE1 1XD1\n\n1MN 1A10 1V5 1D25000 1G 1T2 1D-25000 1G 1XT \n\n";
const char* const SEQUENCE_2 =
    "1XE2 1XD2\n\n1IF(IN1_1) 1D5000 1G 1NIF 1DTXT\"READY TO RUN\" 1XT \n\n";
const char* const SEQUENCE_7 = "1XE7 1XD7\n\n1VAR1=12.5 1VAR2=-3 1G 1XT \n\n";

class AdvancedUploadTest : public CtlsimScreenTest {
 protected:
  void SetUp() override {
    CtlsimScreenTest::SetUp();
    settings.product_flags[PRODUCT_730] = 1;
    compute_derived_values();
    std::snprintf(message_lines[MSG_TRANSFER_STATUS], sizeof message_lines[MSG_TRANSFER_STATUS],
                  "Receiving");
    std::snprintf(message_lines[MSG_ASK_UPLOAD_ANYWAY], sizeof message_lines[MSG_ASK_UPLOAD_ANYWAY],
                  "Go on anyway?");
    on_starve = nullptr;
    keyboard_set_starve_handler(starve);
  }
  void TearDown() override {
    on_starve = nullptr;
    CtlsimScreenTest::TearDown();
  }
  // ctlsim with its sample sequences 1, 2 and 7, at 9600 baud.
  void start(CtlsimOptions o = {}, bool sample = true) {
    o.sample = sample;
    CtlsimScreenTest::start(o);
  }

  FakeLine line;
};

TEST_F(AdvancedUploadTest, TheDirectoryShowsNumbersAndSizesWithLeadingZerosAsBlanks) {
  start();
  std::string rows[4], help, frame, status;
  on_starve = [&] {
    for (int i = 0; i < 4; i++) rows[i] = list_row(i);
    help = screen_text(5, 40, 30) + "|" + screen_text(19, 40, 30);
    frame = screen_text(4, 10, 18);
    status = screen_row(24);
    keyboard_type(KEY_ESC);
  };
  set_text("kept");
  advanced_upload(eb);
  // The number padded to 6 at column 1, the size padded to 5 at column 9.
  EXPECT_EQ(rows[0], "   1        44  ");
  EXPECT_EQ(rows[1], "   2        50  ");
  EXPECT_EQ(rows[2], "   7        27  ");
  EXPECT_EQ(rows[3], "                ");
  EXPECT_EQ(help, " Select the sequence to upload| spaces.  DTXT and \" commands ");
  // The title's own line joins the frame: no blank between it and the corner.
  EXPECT_EQ(frame, "\xC9 Seq. #   Size\xCD\xCD\xBB");
  EXPECT_NE(status.find("Enter upload"), std::string::npos) << status;  // the keys, while it waits
  EXPECT_EQ(text(), "kept");  // Esc in the list fetches nothing
}

TEST_F(AdvancedUploadTest, EnterFetchesTheSelectedSequenceUnderItsHeader) {
  start();
  at_list({KEY_DOWN, KEY_DOWN, KEY_ENTER});
  set_text("old text");
  advanced_upload(eb);
  EXPECT_EQ(text(), SEQUENCE_7);  // 007 asked for as XU7 and framed as XE7 / XD7
  EXPECT_EQ(eb->cursor_offset, 0);
}

// Typing the number finds its row: 7 goes to sequence 007, and the status line shows it.
TEST_F(AdvancedUploadTest, TypingANumberSelectsItsSequence) {
  start();
  std::string status;
  int highlight = 0;
  at_list({'7'});
  on_starve_after_list([&] {
    status = screen_row(24);
    highlight = attr_at(5 + 2, 11);  // the third row: 7
    keyboard_type(KEY_ENTER);
  });
  set_text("old text");
  advanced_upload(eb);
  EXPECT_EQ(status, " Find: 7");
  EXPECT_EQ(highlight, 0x1F);
  EXPECT_EQ(text(), SEQUENCE_7);
}

TEST_F(AdvancedUploadTest, UnderscoresStayInsideParenthesesAndAPromptThereIsText) {
  start();
  type_at_controller("1XE9 1XD9 1IF(VAR1>5_0) 1DTXT_GO_ON 1XT ");
  at_list({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
  advanced_upload(eb);
  EXPECT_EQ(text(), "1XE9 1XD9\n\n1IF(VAR1>5_0) 1DTXT GO ON 1XT \n\n");
}

TEST_F(AdvancedUploadTest, F7FetchesEverySequenceInDirectoryOrder) {
  start();
  at_list({KEY_F7});
  advanced_upload(eb);
  EXPECT_EQ(text(), std::string(SEQUENCE_1) + SEQUENCE_2 + SEQUENCE_7);
}

TEST_F(AdvancedUploadTest, F8WithVtFetchesThirtyVariablesWithoutTheirZeros) {
  settings.product_flags[PRODUCT_730] = 0;
  settings.product_flags[PRODUCT_VT] = 1;
  start();
  type_at_controller("1VAR4=0.5 ");
  at_list({KEY_F8});
  advanced_upload(eb);
  std::string expected = "1VAR1=+12.500\n1VAR2=-3.000\n1VAR3=+250.000\n1VAR4=+.500\n";
  for (int k = 5; k <= 30; k++) expected += "1VAR" + std::to_string(k) + "=+.000\n";
  EXPECT_EQ(text(), expected);
}

TEST_F(AdvancedUploadTest, F9PutsTheVariablesAfterTheSequences) {
  start();
  at_list({KEY_F9});
  // Esc once the first variable is in. The count leaves out the three headers (9 bytes each)
  // and takes 1VAR1=+12.500 and its CR.
  const std::string sequences = std::string(SEQUENCE_1) + SEQUENCE_2 + SEQUENCE_7;
  static long after_first;
  after_first = long(sequences.size()) - 3 * 9 + 14;
  type_when([] { return std::atol(screen_text(10, 28, 6).c_str()) >= after_first; }, KEY_ESC);
  std::string box, status;
  on_starve_after_list([&] {
    box = screen_shows("The upload was stopped (Esc).") ? "shown" : screen_row(11);
    status = screen_row(24);
    keyboard_type(KEY_ENTER);
  });
  advanced_upload(eb);
  std::string got = text();
  EXPECT_EQ(got.substr(0, sequences.size() + 14), sequences + "1VAR1=+12.500\n");
  EXPECT_LT(got.size(), sequences.size() + 3 * 14);  // Esc stopped the variables early
  EXPECT_EQ(box, "shown");
  EXPECT_EQ(status, "The text holds only what arrived: it is partial.");
}

TEST_F(AdvancedUploadTest, FiftyVariablesTakeNoWaitBeyondTheirReplies) {
  start();
  at_list({KEY_F8});
  // A variable that waited for silence, or a command paced by fixed waits, would bring a
  // "stopped answering" box (which fails the test) or tens of seconds.
  const int64_t started = clock_now_us();
  advanced_upload(eb);
  const std::string got = text();
  EXPECT_EQ(got.substr(0, 14), "1VAR1=+12.500\n");
  EXPECT_EQ(got.substr(got.size() - 13), "1VAR50=+.000\n");
  EXPECT_LT(clock_now_us() - started, 10000000);
}

TEST_F(AdvancedUploadTest, AWrongAddressShowsIncorrectAndLeavesTheText) {
  settings.address = 4;  // unit 5; ctlsim is unit 1 and only echoes
  compute_derived_values();
  start();
  std::string rows[12];
  on_starve = [&] {
    for (int i = 0; i < 12; i++) rows[i] = list_row(i);
    keyboard_type('x');
  };
  set_text("kept");
  advanced_upload(eb);
  const char* want[12] = {"- Incorrect -", "device address", "or product", "selection.", "",
                          "Only 730, WT,", "and VT have",    "advanced",   "upload.",    "",
                          "Press any key", "to continue."};
  for (int i = 0; i < 12; i++) {
    std::string row = " " + std::string(want[i]);
    EXPECT_EQ(rows[i], row.append(16 - row.size(), ' ')) << i;
  }
  EXPECT_EQ(text(), "kept");
  EXPECT_FALSE(screen_shows("- Incorrect -")) << "the windows are closed";
}

TEST_F(AdvancedUploadTest, AControllerWithoutSequencesSaysSo) {
  start({}, false);
  std::string rows[5];
  on_starve = [&] {
    for (int i = 0; i < 5; i++) rows[i] = list_row(i);
    keyboard_type('x');
  };
  advanced_upload(eb);
  EXPECT_EQ(rows[0], " No sequences   ");
  EXPECT_EQ(rows[1], " defined.       ");
  EXPECT_EQ(rows[3], " Press any key  ");
  EXPECT_EQ(rows[4], " to continue.   ");
}

TEST_F(AdvancedUploadTest, EscWhileTheDirectoryArrivesLeavesTheScreenAsItWas) {
  start();
  type_at_controller([] {
    std::string t;
    for (int n = 10; n < 60; n++) t += "1XD" + std::to_string(n) + " 1G 1XT ";
    return t;
  }());
  set_text("kept");
  std::string before[24];
  // The help window is up while the directory arrives: Esc then.
  type_when([] { return screen_shows(" Select the sequence to upload"); }, KEY_ESC);
  on_starve = [] { ADD_FAILURE() << "Esc did not end the directory"; };
  for (int r = 0; r < 24; r++) before[r] = screen_text(r, 0, 80);
  advanced_upload(eb);
  for (int r = 0; r < 24; r++) EXPECT_EQ(screen_text(r, 0, 80), before[r]) << "row " << r;
  EXPECT_EQ(text(), "kept");
}

TEST_F(AdvancedUploadTest, APauseInTheMiddleOfAListingStillGivesTheWholeListing) {
  CtlsimOptions o;
  o.listing_pause_ms = 100;  // a hundred times the gap between bytes at 9600 baud
  start(o);
  // Long enough that its middle comes well after the command's own two-tick waits.
  std::string commands;
  for (int i = 0; i < 80; i++) commands += "1A" + std::to_string(10 + i) + " ";
  type_at_controller("1XE9 1XD9 " + commands + "1XT ");
  at_list({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
  advanced_upload(eb);
  std::string expected = "1XE9 1XD9\n\n" + commands + "1XT ";
  // Lines are broken at the editor's width as the text is appended: a blank the editor broke
  // the line at is a soft line end.
  std::string got = text();
  for (char& ch : got)
    if (ch == '\n' || uint8_t(ch) == SOFT_LINE_END) ch = ' ';
  for (char& ch : expected)
    if (ch == '\n') ch = ' ';
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_EQ(eb->length, expected.size() + 2);
}

TEST_F(AdvancedUploadTest, AControllerThatStopsAnsweringEndsWithTheTimeOutAndKeepsWhatCame) {
  CtlsimOptions o;
  o.listing_cut = 12;
  start(o);
  at_list({KEY_ENTER});
  std::string box, status;
  on_starve_after_list([&] {
    box = screen_shows("The controller stopped answering.") ? "shown" : screen_row(11);
    status = screen_row(24);
    keyboard_type(KEY_ENTER);
  });
  const int64_t started = clock_now_us();
  advanced_upload(eb);
  EXPECT_EQ(text(), "1XE1 1XD1\n\n1MN 1A10 1V5\n\n");
  EXPECT_EQ(box, "shown");
  EXPECT_EQ(status, "Sequence 1 was cut short: what arrived is kept.");
  EXPECT_LT(clock_now_us() - started, 5000000) << "the time-out is a few ticks";
}

TEST_F(AdvancedUploadTest, AListingThatFallsSilentIsStoppedSoTheNextOneComesWhole) {
  // Each listing pauses longer than the silence a reply may keep: each is cut, and the
  // controller is told to stop it, or its rest would run into the next sequence's reply.
  CtlsimOptions o;
  o.listing_pause_ms = 3000;
  start(o);
  at_list({KEY_F7});
  on_starve_after_list([] { keyboard_type(KEY_ENTER); });  // the box about the cut replies
  advanced_upload(eb);
  const std::string got = text();
  size_t at = 0;
  for (const char* header : {"1XE1 1XD1\n\n", "1XE2 1XD2\n\n", "1XE7 1XD7\n\n"}) {
    at = got.find(header, at);
    ASSERT_NE(at, std::string::npos) << header << " in\n" << got;
  }
  // Nothing of a cut listing is left on the line for the next transfer.
  serve_for_ms(200);
  EXPECT_EQ(xc_test(0), 0);
}

TEST_F(AdvancedUploadTest, AFullTextIsReportedOnceAndKeepsWhatFitted) {
  start();
  editor.reset();  // its window closes before the smaller one opens
  editor = make_editor(3, 0, 23, 79, 64, nullptr, 9, 80);
  ASSERT_NE(editor, nullptr);
  eb = editor.get();
  at_list({KEY_F9});
  static int reports;
  reports = 0;
  std::function<void()> count_reports = [&] {
    if (screen_shows("Edit buffer is full")) reports++;
    keyboard_type(KEY_ENTER);
  };
  on_starve_after_list(count_reports);
  const int64_t started = clock_now_us();
  advanced_upload(eb);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(text(), (std::string(SEQUENCE_1) + SEQUENCE_2).substr(0, 63));
  // The fetching stopped: fifty variables would take far longer.
  EXPECT_LT(clock_now_us() - started, 10000000);
}

TEST_F(AdvancedUploadTest, AReplyThatNeverComesLeavesTheTextAndSaysSo) {
  ASSERT_TRUE(line.open());
  line.answers = {{"1XDIR ", "\r\n*SEQ 004 SIZE 00010\r\n>"}};
  set_text("kept");
  at_list({KEY_ENTER});
  std::string status;
  on_starve_after_list([&] {
    status = screen_shows("The controller did not answer.") ? screen_row(24) : "no box";
    keyboard_type(KEY_ENTER);
  });
  advanced_upload(eb);
  EXPECT_EQ(status, "The text in the editor is unchanged.");
  EXPECT_EQ(text(), "kept");
  EXPECT_EQ(line.received, "  1XDIR 1XU4 ");  // the probe, the directory, sequence 004 as 4
}

TEST_F(AdvancedUploadTest, MoreThanAHundredEntriesListTheFirstHundredAndSaySo) {
  ASSERT_TRUE(line.open());
  std::string directory = "\r\n";
  char entry[40];
  for (int n = 1; n <= 105; n++) {
    std::snprintf(entry, sizeof entry, "*SEQ %03d SIZE %05d\r\n", n, n * 10);
    directory += entry;
  }
  line.answers = {{"1XDIR ", directory + ">"}, {"1XU14 ", "\r\n*A_B(C_D)>"}};
  std::string status, first_row, last_row;
  on_starve = [&] {
    status = screen_row(24);
    keyboard_type(KEY_PGDN);  // 0 -> 13: entry 14 heads the list
    on_starve = [&] {
      first_row = list_row(0);
      for (int i = 0; i < 20; i++) keyboard_type(KEY_PGDN);
      on_starve = [&] {
        last_row = list_row(0);
        for (int i = 0; i < 6; i++) keyboard_type(KEY_PGUP);  // 99 - 6 * 13 = 21
        for (int i = 0; i < 8; i++) keyboard_type(KEY_UP);    // 13: sequence 014
        keyboard_type(KEY_ENTER);
      };
    };
  };
  advanced_upload(eb);
  EXPECT_EQ(status, "More than 100 sequences: only the first 100 are listed.");
  EXPECT_EQ(first_row, "  14       140  ");
  EXPECT_EQ(last_row, " 100      1000  ");
  EXPECT_EQ(text(), "1XE14 1XD14\n\nA B(C_D)\n\n");
}

}  // namespace
