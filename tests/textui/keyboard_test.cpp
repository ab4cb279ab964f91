// The keyboard reader: push-back order and limit, key filter and traps, the help key.
#include "platform/textui/keyboard.h"

#include <gtest/gtest.h>

#include "platform/textui/colour_sets.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "tests/support/screen_probe.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_toolkit(); }
};

TEST_F(KeyboardTest, PushedKeysComeFirstInOrderAndTheHundredthIsRefused) {
  keyboard_type('t');
  for (int i = 0; i < PUSH_BACK_SIZE; i++) ASSERT_EQ(push_key(300 + i), 0);
  EXPECT_EQ(push_key(1), -1);
  EXPECT_EQ(key_waiting(), 1);
  for (int i = 0; i < PUSH_BACK_SIZE; i++) ASSERT_EQ(read_key(), 300 + i);
  EXPECT_EQ(read_key(), 't');
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(push_key(5), 0);  // room again
  EXPECT_EQ(read_key(), 5);
}

// The paste marks reach only a reader that asked for them; to every other screen a paste is
// typed keys, as before.
TEST_F(KeyboardTest, PasteMarksReachOnlyAReaderThatWantsThem) {
  for (int code : {KEY_PASTE_BEGIN, int('p'), KEY_PASTE_END, int('q')}) keyboard_type(code);
  EXPECT_EQ(read_key(), 'p');
  EXPECT_EQ(read_key(), 'q');
  EXPECT_FALSE(keyboard_want_paste_marks(true));
  for (int code : {KEY_PASTE_BEGIN, int('p'), KEY_PASTE_END}) keyboard_type(code);
  EXPECT_EQ(read_key(), KEY_PASTE_BEGIN);
  EXPECT_EQ(read_key(), 'p');
  EXPECT_EQ(read_key(), KEY_PASTE_END);
  EXPECT_TRUE(keyboard_want_paste_marks(false));
}

TEST_F(KeyboardTest, FilterDropsAndReplacesKeys) {
  set_key_filter([](int k) { return k == 'a' ? 0 : (k == 'b' ? 'B' : k); });
  keyboard_type_text("abc");
  EXPECT_EQ(read_key(), 'B');
  EXPECT_EQ(read_key(), 'c');
}

TEST_F(KeyboardTest, TrapsReplaceOnlyTheirKey) {
  set_key_filter(key_trap_dispatch);
  set_key_trap(KEY_F9, [](int) { return int('9'); });
  keyboard_type(KEY_F9);
  keyboard_type(KEY_F8);
  EXPECT_EQ(read_key(), '9');
  EXPECT_EQ(read_key(), KEY_F8);
  clear_key_trap(KEY_F9);
  keyboard_type(KEY_F9);
  EXPECT_EQ(read_key(), KEY_F9);
}

int help_calls = 0;
int keys_read_inside_help[4];

void help_that_reads_keys() {
  help_calls++;
  // Inside help, F1 is an ordinary key: the help function is not entered again.
  keys_read_inside_help[0] = read_key();
  keys_read_inside_help[1] = read_key();
  open_window(5, 5, 10, 10, nullptr, WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  set_cursor(1, 1);
  close_window(current_window());
}

TEST_F(KeyboardTest, HelpKeyOpensHelpAndNeverReachesTheCaller) {
  help_calls = 0;
  set_help_key(KEY_F1);
  set_help_function(help_that_reads_keys);
  int w = open_window(0, 0, 9, 40, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  set_cursor(3, 7);

  keyboard_type(KEY_F1);  // no topic named: F1 is an ordinary key
  EXPECT_EQ(read_key(), KEY_F1);
  EXPECT_EQ(help_calls, 0);

  set_help_topic("SCREEN - EDITOR");
  keyboard_type(KEY_F1);
  keyboard_type(KEY_F1);   // read by help itself
  keyboard_type(KEY_ESC);  // read by help itself
  keyboard_type('x');
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(help_calls, 1);
  EXPECT_EQ(keys_read_inside_help[0], KEY_F1);
  EXPECT_EQ(keys_read_inside_help[1], KEY_ESC);
  EXPECT_FALSE(help_running());
  // The caller's window and cursor are back.
  EXPECT_EQ(current_window(), w);
  int r, c;
  get_cursor(&r, &c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 7);
}

TEST_F(KeyboardTest, IdleFunctionRunsWhileNoKeyIsWaiting) {
  static int idle_calls;
  idle_calls = 0;
  set_idle_function([] {
    idle_calls++;
    keyboard_type('k');
  });
  keyboard_type('a');
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(idle_calls, 0);  // a key was waiting
  EXPECT_EQ(read_key(), 'k');
  EXPECT_EQ(idle_calls, 1);
}

}  // namespace
