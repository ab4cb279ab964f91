// The main menu as workbench builds it: hot letters, the product choice, the bar's
// neighbours from an open pull-down, the simulator's argument.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/messages.h"
#include "services/settings.h"
#include "services/status_line.h"
#include "shell/simulator_launch.h"
#include "tests/support/screen_probe.h"

namespace {

// Drives the real main menu with typed keys and records what it does. The run helper types the
// first keys and holds back the later ones; when the menu finds the keyboard empty, the starve
// handler notes where the bar stands and types the next. The editor action is what ends the menu's
// run, so every script finishes with 'e'. These lists are shared by the actions, the handler and
// the tests, and the fixture clears them.
std::vector<std::string> actions_run;
std::vector<int> bar_positions;  // the bar's current entry whenever the script ran dry
std::vector<int> next_keys;      // typed, one per time the script runs dry

int editor_action(MenuRecord& menu) {
  actions_run.push_back("editor");
  menu.left = true;  // ends the bar's run, so the test can look
  return 0;
}

// Leaves menu.left alone, so the bar runs on and wants another key.
int terminal_action(MenuRecord&) {
  actions_run.push_back("terminal");
  return 0;
}

void feed_next_key() {
  // Noted before the next key goes in, so the position is the result of the keys typed so far.
  bar_positions.push_back(menu_current_item(main_bar_menu));
  ASSERT_FALSE(next_keys.empty()) << "the menu wanted more keys";
  keyboard_type(next_keys.front());
  next_keys.erase(next_keys.begin());
}

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    menu_reset();
    settings = Settings{};
    compute_derived_values();
    // Each message names its own index, so the text on the status row tells which one the menu
    // asked for.
    for (int i = 0; i < MESSAGE_COUNT; i++)
      std::snprintf(message_lines[i], sizeof message_lines[i], "entry %d", i);
    colour_display = 1;
    background_window =
        open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
    status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    set_message_window(status_window, 0, 0);
    build_main_menus();
    set_main_action(ACTION_EDITOR, editor_action);
    set_main_action(ACTION_TERMINAL, terminal_action);
    actions_run.clear();
    bar_positions.clear();
    next_keys.clear();
    keyboard_set_starve_handler(feed_next_key);
  }
  void run(std::vector<int> keys, std::vector<int> later = {}) {
    for (int k : keys) keyboard_type(k);
    next_keys = later;
    run_menu(main_bar_menu);
  }
};

TEST_F(MainMenuTest, ALetterOfTheListSelectsAtOnce) {
  run({'e'});
  EXPECT_EQ(actions_run, std::vector<std::string>{"editor"});
}

TEST_F(MainMenuTest, KOnlyMovesAndEnterThenSelects) {
  set_main_action(ACTION_EDITOR, editor_action);
  run({'k'}, {'e'});
  ASSERT_GE(bar_positions.size(), 1u);
  EXPECT_EQ(bar_positions[0], 4);  // on "KT610 Simulator", nothing started
  EXPECT_EQ(actions_run, std::vector<std::string>{"editor"});
}

TEST_F(MainMenuTest, KeysThatDoNotSelectOnTheBar) {
  run({KEY_DOWN, KEY_PGDN, KEY_DEL, KEY_F9, 't'}, {'e'});
  // The keyboard ran dry once only, after 't': the four keys before it were used up without
  // starting an action, and the terminal action did not end the run.
  EXPECT_EQ(bar_positions.size(), 1u);
  EXPECT_EQ(actions_run, (std::vector<std::string>{"terminal", "editor"}));
}

TEST_F(MainMenuTest, RightAndLeftInProductsMoveTheBar) {
  run({'p', KEY_RIGHT}, {'e'});
  ASSERT_EQ(bar_positions.size(), 1u);
  EXPECT_EQ(bar_positions[0], 1);  // Editor
  // run does not clear the positions, and the first run left the bar on entry 1. Both are put back
  // so that Left starts from entry 0 and wraps to 5.
  bar_positions.clear();
  menu_set_current(main_bar_menu, 0);
  run({'p', KEY_LEFT}, {'e'});
  ASSERT_EQ(bar_positions.size(), 1u);
  EXPECT_EQ(bar_positions[0], 5);  // wrapped round to Quit
}

TEST_F(MainMenuTest, ChoosingAProductSetsOneFlagAndTheLineWidth) {
  // Two steps down from the first product reach index 2, Enter chooses it and Esc goes back to the
  // bar, where 'e' ends the run.
  run({'p', KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC}, {'e'});
  int expected_tandem[6] = {0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(settings.product_flags[i], expected_tandem[i]) << i;
  EXPECT_EQ(editor_line_width, 160);
  // The second choice must also clear flag 2, and the width falls back from 160 to 80.
  run({'p', 'o', KEY_ENTER, KEY_ESC}, {'e'});
  int expected_other[6] = {0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 6; i++) EXPECT_EQ(settings.product_flags[i], expected_other[i]) << i;
  EXPECT_EQ(editor_line_width, 80);
}

TEST_F(MainMenuTest, HotLettersAndTheLitEntryArePainted) {
  next_keys = {'e'};
  // The checks sit in the handler because the menu is on the screen, waiting, just then. In an
  // attribute the high digit is the background and the low one the text: 0x74 is red on white,
  // 0x71 blue on white.
  keyboard_set_starve_handler([] {
    // Bar on row 1: initials red on white, the current entry's name bright white on blue.
    EXPECT_EQ(char_at(1, 2), 'P');
    EXPECT_EQ(screen_text(1, 2, 7), "Product");
    EXPECT_EQ(attr_at(1, 2), 0x1F);
    EXPECT_EQ(char_at(1, 13), 'E');
    EXPECT_EQ(attr_at(1, 13), 0x74);
    EXPECT_EQ(attr_at(1, 14), 0x71);
    EXPECT_EQ(screen_text(1, 73, 5), " Quit");
    EXPECT_EQ(screen_row(24), "entry 2");
    EXPECT_STREQ(help_topic(), "MENU_PRODUCT");
    keyboard_type('e');
  });
  run_menu(main_bar_menu);
  EXPECT_EQ(actions_run, std::vector<std::string>{"editor"});
}

TEST(Simulator, ArgumentFollowsTheComPort) {
  // The setting is passed on as it stands, counted from 0, with nothing added.
  settings.com_port = 1;
  EXPECT_EQ(simulator_arguments(), (std::vector<std::string>{"kt610", "1"}));
  settings.com_port = 0;
  EXPECT_EQ(simulator_arguments(), (std::vector<std::string>{"kt610", "0"}));
  EXPECT_NE(simulator_path().find("/kt610"), std::string::npos);
}

}  // namespace
