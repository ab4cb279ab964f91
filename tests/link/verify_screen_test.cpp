// Alt-V against ctlsim over a pty at 9600 baud: the box when the controller holds the text's
// program, the window of differences and its keys, the 730's sequences, and a silent
// controller, a lost line and Esc as the upload has them. The text never changes.
#include "link/verify_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/draw.h"
#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "platform/serial/serial.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "tests/link/ctlsim_screen_fixture.h"
#include "tests/support/line_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Each time read_key finds nothing, the next of these looks at the screen and types keys.
std::vector<std::function<void()>> waits;
void starve() {
  if (waits.empty()) {
    ADD_FAILURE() << "waited for a key the test did not give";
    keyboard_type(KEY_ESC);
    return;
  }
  std::function<void()> next = waits.front();
  waits.erase(waits.begin());
  next();
}

// The rows of the differences window as they stand: line, editor's command, controller's.
std::string window_row(int i) {
  std::string s = screen_text(5 + i, 3, 74);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string row(long line, const std::string& ours, const std::string& theirs) {
  char text[96];
  std::snprintf(text, sizeof text, " %6s  %-31s  %s", line ? std::to_string(line).c_str() : "",
                ours.c_str(), theirs.c_str());
  return text;
}

class VerifyScreenTest : public CtlsimScreenTest {
 protected:
  void SetUp() override {
    CtlsimScreenTest::SetUp();
    std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                  "1LIST");
    waits.clear();
    keyboard_set_starve_handler(starve);
  }
  void TearDown() override {
    EXPECT_TRUE(waits.empty()) << waits.size() << " waits never came";
    waits.clear();
    CtlsimScreenTest::TearDown();
  }
  // Alt-V with the text; the text must come out as it went in.
  void verify(const std::string& with) {
    if (text() != with) set_text(with);
    const std::string before = text();
    EXPECT_EQ(verify_editor_text(eb), 0);
    EXPECT_EQ(text(), before) << "the text changed";
  }
  // The next box's text and status line, then a key that closes it.
  void expect_box(std::string* box, std::string* status) {
    waits.push_back([box, status] {
      for (int r = 8; r < 20; r++) *box += screen_row(r) + "\n";
      *status = screen_row(24);
      keyboard_type(KEY_ENTER);
    });
  }
};

// Underscores inside and outside parentheses: the uploads turn one or both into blanks.
const char* const HELD = "1XE3 1XD3 1A10 1V5 1IF(IN1_1) 1G 1DTXT\"A_B\" 1XT\r";

TEST_F(VerifyScreenTest, TheSameProgramGivesTheBoxForBothKindsOfUpload) {
  start();
  type_at_controller(HELD, 300);
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "730" : "plain");
    settings.product_flags[PRODUCT_730] = advanced;
    std::string box, status;
    expect_box(&box, &status);
    verify("1XE3 1XD3 ; sequence three\r1A10  1V5\r1IF(IN1_1) 1G\r1DTXT\"A_B\" 1XT\r");
    EXPECT_NE(box.find(CONTROLLER_HOLDS_IT), std::string::npos) << box;
    EXPECT_EQ(status, " No command differs.  Press any key to continue.");
  }
}

TEST_F(VerifyScreenTest, TheWindowListsEachDifferenceAtItsLineAndPagesWithTheListsKeys) {
  // Twenty commands changed on twenty lines, one the controller lacks, one only it has: more
  // than a page of rows.
  std::string held = "1XE4 1XD4 ", ours = "1XE4 1XD4\r";
  for (int i = 1; i <= 20; i++) {
    held += "1D" + std::to_string(i) + " ";
    ours += "1V" + std::to_string(i) + "\r";
  }
  held += "1G 1XT\r";
  ours += "1T1 1XT\r";
  start();
  type_at_controller(held, 300);
  std::vector<std::string> first_page, after_pgdn, at_end;
  // Which row of the page is highlighted (-1: none).
  std::vector<int> highlighted;
  const auto lit = [&] {
    int lit_row = -1;
    for (int i = 0; i < 16; i++)
      if (attr_at(5 + i, 10) != attr_at(4, 10)) lit_row = i;
    highlighted.push_back(lit_row);
  };
  std::string status, heading, title;
  waits.push_back([&] {
    title = screen_text(3, 2, 76);
    heading = window_row(-1);
    for (int i = 0; i < 16; i++) first_page.push_back(window_row(i));
    status = screen_row(24);
    lit();
    keyboard_type(KEY_PGDN);
  });
  waits.push_back([&] {
    for (int i = 0; i < 16; i++) after_pgdn.push_back(window_row(i));
    lit();
    keyboard_type(KEY_END);
  });
  waits.push_back([&] {
    for (int i = 0; i < 16; i++) at_end.push_back(window_row(i));
    lit();
    keyboard_type(KEY_HOME);
    keyboard_type(KEY_ESC);
  });
  set_text(ours);
  redraw_window(eb);
  std::vector<std::string> before, after_close;
  for (int r = 0; r < 24; r++) before.push_back(screen_row(r));
  verify(ours);
  for (int r = 0; r < 24; r++) after_close.push_back(screen_row(r));
  EXPECT_NE(title.find(" VERIFY "), std::string::npos) << title;
  EXPECT_EQ(heading, "   Line  Editor's command                 Controller's command");
  EXPECT_EQ(status, " 21 commands differ.  Up, Down, PgUp, PgDn, Home, End; Esc closes.");
  ASSERT_EQ(first_page.size(), 16u);
  EXPECT_EQ(first_page[0], row(2, "1V1", "1D1"));
  EXPECT_EQ(first_page[15], row(17, "1V16", "1D16"));
  // A page on: the last page, the highlight a page down; its last row the command the
  // controller has in place of ours.
  EXPECT_EQ(after_pgdn[0], row(7, "1V6", "1D6"));
  EXPECT_EQ(after_pgdn[14], row(21, "1V20", "1D20"));
  EXPECT_EQ(after_pgdn[15], row(22, "1T1", "1G"));
  EXPECT_EQ(highlighted[0], 0);
  EXPECT_EQ(highlighted[1], 11);  // the 17th row
  EXPECT_EQ(highlighted[2], 15);  // End: the last
  EXPECT_EQ(at_end, after_pgdn);
  EXPECT_EQ(after_close, before) << "the screen is as the window found it";
}

TEST_F(VerifyScreenTest, ASequenceTheControllerLacksIsListedCommandByCommand) {
  settings.product_flags[PRODUCT_VT] = 1;
  start();
  type_at_controller(HELD, 300);
  std::vector<std::string> rows;
  waits.push_back([&] {
    for (int i = 0; i < 5; i++) rows.push_back(window_row(i));
    keyboard_type(KEY_ESC);
  });
  verify(std::string("1XE2 1XD2\r1G 1XT\r") + HELD);
  EXPECT_EQ(rows, (std::vector<std::string>{row(1, "1XE2", "(none)"), row(1, "1XD2", "(none)"),
                                            row(2, "1G", "(none)"), row(2, "1XT", "(none)"), ""}));
}

TEST_F(VerifyScreenTest, ASilentControllerALostLineAndEscAreAsInTheUpload) {
  struct Case {
    const char* what;
    CtlsimOptions options;
    const char* says;
  };
  CtlsimOptions silent, hangs, slow;
  silent.silent = true;
  hangs.sample = true;
  hangs.hangup_after = 2 + 3;  // the port check's two blanks, then the command's start
  slow.sample = true;
  const Case cases[] = {
      {"silent", silent, "No reply from the controller: nothing was compared."},
      {"hangs up", hangs, "The line to the controller was lost"},
      {"Esc", slow, "Verify was stopped (Esc): nothing was compared."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    start(c.options);
    // The check's report, then its question: Yes, as the upload asks it.
    std::string question;
    if (what == "silent") {
      waits.push_back([] { keyboard_type(KEY_ENTER); });
      waits.push_back([&] {
        question =
            screen_shows("The port check failed.  Verify anyway?") ? "asked" : screen_row(10);
        keyboard_type('Y');
      });
    }
    // Esc once the listing has begun to arrive.
    if (what == "Esc")
      type_when([] { return std::atol(screen_text(10, 28, 6).c_str()) > 0; }, KEY_ESC);
    std::string box, status;
    expect_box(&box, &status);
    verify("1XE3 1XD3 1G 1XT\r");
    EXPECT_NE(box.find(c.says), std::string::npos) << box;
    if (what == "silent") {
      EXPECT_EQ(question, "asked");
    }
    if (what == "hangs up") {
      EXPECT_NE(box.find("Nothing was compared: the text in the editor is unchanged."),
                std::string::npos)
          << box;
    }
    if (what == "Esc") {
      EXPECT_EQ(wait_script_left(), 0u);
    }
    xc_exit();
    xc_entr(16);
    sim.stop();
  }
}

}  // namespace
