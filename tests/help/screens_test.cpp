// The start screen at start-up and the end screen at Quit, on the memory screen: each is a
// help topic in a window over the whole screen; Esc at the end screen cancels Quit, Enter
// leaves; without the help files both are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "help/help_viewer.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/menu.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/status_line.h"
#include "shell/startup.h"
#include "tests/help/help_fixture.h"
#include "tests/support/screen_probe.h"

namespace {

int exit_code = -1;

class Screens : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    exit_code = -1;
    set_exit_function([](int code) { exit_code = code; });
  }
  void TearDown() override {
    menu_reset();
    HelpTest::TearDown();
  }
  const Topics topics = {{"START SCREEN", {"", "   WELCOME", "   Press Enter or Esc."}},
                         {"END SCREEN", {"", "   LEAVING", "   Enter leaves, Esc goes back."}}};
  // The full-screen window: a double frame from corner to corner.
  static bool full_screen_shown() { return char_at(0, 0) == 0xC9 && char_at(24, 79) == 0xBC; }
};

TEST_F(Screens, TheStartScreenWaitsForItsKeyThenTheMainScreenFollows) {
  use_topics(topics);
  help_close();  // start-up opens the files itself
  bool seen = false;
  script({look([&] {
            seen = true;
            EXPECT_TRUE(full_screen_shown());
            EXPECT_EQ(screen_text(2, 2, 10), "   WELCOME");
            EXPECT_EQ(screen_row(24).find("entry"), std::string::npos)
                << "no status text over the window's frame";
          }),
          key('x'), key(KEY_F1), key(KEY_ENTER)});
  StartupOptions options;
  options.use_terminal = false;
  ASSERT_EQ(workbench_start(options), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(extra_escapes, 0);
  EXPECT_EQ(screen_text(0, 0, int(std::strlen(message_lines[MSG_TITLE]))),
            message_lines[MSG_TITLE]);
}

// Help files in the folder come before the shipped ones; these hold no start screen.
TEST_F(Screens, WithoutItsTopicTheStartScreenIsSkipped) {
  use_topics({{"OTHER", {"other"}}});
  help_close();
  StartupOptions options;
  options.use_terminal = false;
  ASSERT_EQ(workbench_start(options), 0);
  EXPECT_EQ(extra_escapes, 0) << "start-up waited for a key";
  EXPECT_EQ(screen_text(0, 0, int(std::strlen(message_lines[MSG_TITLE]))),
            message_lines[MSG_TITLE]);
}

TEST_F(Screens, EscAtTheEndScreenCancelsQuitEnterLeaves) {
  use_topics(topics);
  print_title_line();
  const std::string title = screen_row(0);
  // Quit's menu entry names a topic; F1 on the end screen still opens no help over it.
  set_help_key(KEY_F1);
  set_help_function(context_help);
  set_help_topic("START SCREEN");
  script({look([&] {
            EXPECT_TRUE(full_screen_shown());
            EXPECT_EQ(screen_text(2, 2, 10), "   LEAVING");
          }),
          key(KEY_F1), look([&] {
            EXPECT_EQ(screen_text(2, 2, 10), "   LEAVING");
            EXPECT_NE(screen_text(3, 34, 13), " HELP SCREEN ");
          }),
          key(KEY_ESC)});
  EXPECT_EQ(quit_program(), 0);
  EXPECT_EQ(exit_code, -1);
  EXPECT_FALSE(std::filesystem::exists("SETUP.DBF")) << "nothing else happens";
  EXPECT_FALSE(full_screen_shown());
  EXPECT_EQ(screen_row(0), title);

  script({look([&] { EXPECT_TRUE(full_screen_shown()); }), key(KEY_ENTER)});
  quit_program();
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists("SETUP.DBF"));
  EXPECT_EQ(steps_left(), 0u);
}

TEST_F(Screens, WithoutTheEndScreenQuitGoesStraightOn) {
  use_topics({{"START SCREEN", {"only this"}}});
  quit_program();
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(extra_escapes, 0);
  EXPECT_TRUE(std::filesystem::exists("SETUP.DBF"));
}

}  // namespace
