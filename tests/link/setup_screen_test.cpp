// The Set-Up form: cycling values and their labels, moving, and the ways out.
#include "link/setup_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/settings.h"
#include "tests/support/screen_probe.h"

namespace {

// The value label of item i as the screen shows it (window rows 3 + 2i, column 19).
std::string value_shown(int item) { return screen_text(3 + 3 + 2 * item, 26 + 19, 8); }

std::vector<std::string> seen;
int seen_item = 0;
void record_value_then_escape() {
  seen.push_back(value_shown(seen_item));
  keyboard_type(KEY_ESC);
}

class SetupScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    settings = Settings{};
    compute_derived_values();
    seen.clear();
  }
  void run(std::vector<int> keys) {
    for (int k : keys) keyboard_type(k);
    setup_screen();
  }
};

TEST_F(SetupScreenTest, EnterCyclesAndWraps) {
  settings.baud_rate = 6;
  settings.address = 15;
  seen_item = 1;
  keyboard_set_starve_handler(record_value_then_escape);
  run({KEY_DOWN, KEY_ENTER});
  EXPECT_EQ(settings.baud_rate, 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "   300  ");
  seen.clear();
  seen_item = 6;
  run({KEY_UP, KEY_UP, KEY_ENTER});  // item 0 -> 7 -> 6
  EXPECT_EQ(settings.address, 0);
  EXPECT_EQ(seen[0], "   1    ");
}

TEST_F(SetupScreenTest, LabelsOfEveryValue) {
  struct {
    int item, index;
    const char* label;
  } cases[] = {{0, 3, "   64K  "}, {1, 4, "  9600  "}, {1, 5, " 19200  "}, {2, 0, "   7    "},
               {3, 1, "   ODD  "}, {4, 1, "   2    "}, {5, 1, "  COM2  "}, {6, 6, "   7   "},
               {6, 7, "   8   "},  {6, 9, "   10   "}, {6, 15, "   16  "}};
  for (auto c : cases) EXPECT_STREQ(setup_value_label(c.item, c.index), c.label);
}

TEST_F(SetupScreenTest, UpAndDownWrapAroundTheItems) {
  // Up from EDITOR SIZE reaches CHECK OUT; Enter there must not touch a setting.
  keyboard_set_starve_handler([] { keyboard_type(KEY_ESC); });
  serial_set_port_path(0, "/dev/no-such-port");  // the check fails fast: result 1
  keyboard_type(KEY_UP);
  keyboard_type(KEY_ENTER);
  keyboard_type(KEY_ENTER);  // closes the failure box
  keyboard_type(KEY_ENTER);  // checks again
  keyboard_type(KEY_ENTER);  // closes the box again
  keyboard_type(KEY_DOWN);   // CHECK OUT -> EDITOR SIZE
  keyboard_type(KEY_ENTER);  // changes the editor size
  setup_screen();
  EXPECT_EQ(last_port_check_result(), PORT_NO_UART);
  EXPECT_EQ(settings.editor_size, 2);
  EXPECT_EQ(settings.baud_rate, 4);
  serial_set_port_path(0, nullptr);
}

TEST_F(SetupScreenTest, RightLeavesWithoutRecomputingEscRecomputes) {
  run({KEY_ENTER, KEY_ENTER, KEY_RIGHT});  // 32K -> 48K -> 64K, then Right
  EXPECT_EQ(settings.editor_size, 3);
  EXPECT_EQ(editor_capacity, 32768);  // the old capacity stands
  EXPECT_EQ(read_key(), KEY_RIGHT);   // handed back to the main menu
  run({KEY_ESC});
  EXPECT_EQ(editor_capacity, 64512);
  settings.address = 4;
  run({KEY_ESC});
  EXPECT_EQ(device_address, 5);
}

TEST_F(SetupScreenTest, TheFormCoversAndRestores) {
  for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {'.', 0x17};
  keyboard_set_starve_handler([] {
    EXPECT_EQ(screen_text(4, 26, 28), "\xBA          SET-UP          \xBA");
    EXPECT_EQ(screen_text(6, 27, 17), "   EDITOR SIZE   ");
    EXPECT_EQ(attr_at(6, 27), 0x07);  // the current item's label is lit
    EXPECT_EQ(attr_at(8, 27), 0x70);
    EXPECT_EQ(attr_at(6, 45), 0x0F);  // its value in bright white
    EXPECT_EQ(screen_text(20, 27, 26), "        CHECK OUT         ");
    keyboard_type(KEY_ESC);
  });
  setup_screen();
  EXPECT_EQ(char_at(4, 26), '.');
  EXPECT_STREQ(help_topic(), "SCREEN - RS232C");
}

}  // namespace
