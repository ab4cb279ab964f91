// The banner screens on the memory screen (texts, frames, colours) and the keys of the launch
// and port choices.
#include "panelsim/banner.h"

#include <gtest/gtest.h>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "tests/support/screen_probe.h"

namespace {
// Screen positions of the text console (from 1).
std::string text_at(int row, int col, const std::string& expect) {
  // The banners count rows and columns from 1 and the probe from 0, hence the two subtractions. As
  // many cells are read as the expected text has characters, so a mismatch reports what really
  // stands there, while anything after the text goes unchecked.
  return screen_text(row - 1, col - 1, int(expect.size()));
}
int attr1(int row, int col) { return attr_at(row - 1, col - 1); }
int char1(int row, int col) { return char_at(row - 1, col - 1); }

// Checks what the banners share: a box whose sides stay at columns 10 and 70 while its rows vary,
// and the coloured ground around it. The character codes are the double-line box pieces of code
// page 437.
void expect_frame(int top, int bottom) {
  EXPECT_EQ(char1(top, 10), 201);
  EXPECT_EQ(char1(top, 70), 187);
  EXPECT_EQ(char1(bottom, 10), 200);
  EXPECT_EQ(char1(bottom, 70), 188);
  // The corners are checked above, so the horizontal edges run from column 11 to 69 and the sides
  // below skip the top and bottom rows.
  for (int c = 11; c <= 69; c++) {
    EXPECT_EQ(char1(top, c), 205) << c;
    EXPECT_EQ(char1(bottom, c), 205) << c;
  }
  for (int r = top + 1; r < bottom; r++) {
    EXPECT_EQ(char1(r, 10), 186) << r;
    EXPECT_EQ(char1(r, 70), 186) << r;
  }
  // In an attribute the high hex digit is the background and the low one the text colour: 0x30 is
  // black (0) on cyan (3), 0x10 black on blue (1).
  EXPECT_EQ(attr1(top, 10), 0x30) << "black frame on cyan";
  EXPECT_EQ(attr1(1, 1), 0x30) << "cyan screen";
  EXPECT_EQ(attr1(1, 40), 0x30);
  // Opposite corners of the blue area, (2,3) and (24,78), are probed together with cells just
  // outside it, so an area one cell too large at its left or bottom edge fails too.
  EXPECT_EQ(attr1(2, 3), 0x10) << "blue area from column 3, row 2";
  EXPECT_EQ(attr1(24, 78), 0x10);
  EXPECT_EQ(attr1(25, 40), 0x30);
  EXPECT_EQ(attr1(2, 2), 0x30);
  EXPECT_EQ(attr1(bottom - 1, 40), 0x10) << "the blue band at the box's foot";
}
}  // namespace

class BannerTest : public ::testing::Test {
 protected:
  // Runs before each test, so that a banner is drawn from the toolkit's reset state and not over
  // what the previous test left.
  void SetUp() override { reset_toolkit(); }
};

TEST_F(BannerTest, LaunchBanner) {
  banner_draw(Banner::LAUNCH);
  expect_frame(7, 20);
  // Text panel from row 8, column 11; its positions count from 1.
  EXPECT_EQ(text_at(9, 33, "KT610 Simulator"), "KT610 Simulator");
  EXPECT_EQ(attr1(9, 33), 0x71) << "blue on white";
  // The leading blanks belong to the expected text: it starts at column 11, so its first letter is
  // at column 13, where the colour is probed.
  EXPECT_EQ(text_at(12, 11, "  Veltrona baud rate should be set to 9600  (default)"),
            "  Veltrona baud rate should be set to 9600  (default)");
  EXPECT_EQ(attr1(12, 13), 0x70) << "black on white";
  EXPECT_EQ(text_at(14, 11, " Veltrona address should be set to 1  (default)"),
            " Veltrona address should be set to 1  (default)");
  EXPECT_EQ(text_at(17, 11, "Press <Esc> to return to main menu or <Enter> to continue"),
            "Press <Esc> to return to main menu or <Enter> to continue");
  EXPECT_EQ(attr1(17, 11), 0x71);
  // The panel's last cell: the frame's side is at column 70, and row 19 below is already the blue
  // band that expect_frame(7, 20) checks.
  EXPECT_EQ(attr1(18, 69), 0x70) << "white text panel to row 18, column 69";
  EXPECT_EQ(screen_cursor_shape(), 0) << "cursor hidden";
}

TEST_F(BannerTest, StandaloneBanner) {
  banner_draw(Banner::STANDALONE);
  expect_frame(4, 23);
  EXPECT_EQ(text_at(6, 23, "Harlow Veltrona KT610 Simulator"), "Harlow Veltrona KT610 Simulator");
  EXPECT_EQ(attr1(6, 23), 0x70);
  EXPECT_EQ(text_at(8, 33, "Version 1.0"), "Version 1.0");
  EXPECT_EQ(text_at(10, 11, "Veltrona baud rate should be set to 9600  (default)"),
            "Veltrona baud rate should be set to 9600  (default)");
  EXPECT_EQ(text_at(12, 11, "Veltrona address should be set to 1  (default)"),
            "Veltrona address should be set to 1  (default)");
  EXPECT_EQ(text_at(14, 11, "Press number corresponding to selection:"),
            "Press number corresponding to selection:");
  const char* lines[3] = {"1. Use Serial Port 1", "2. Use Serial Port 2", "3. Exit"};
  for (int i = 0; i < 3; i++) {
    // The panel starts at row 5, just inside the frame, and its own rows count from 1, hence the
    // -1. Its rows 12, 14 and 16 become screen rows 16, 18 and 20.
    int row = 5 + 12 + 2 * i - 1;
    EXPECT_EQ(text_at(row, 30, lines[i]), lines[i]);
    // Only the digit is red; the dot at column 31 already has the colour of the rest.
    EXPECT_EQ(attr1(row, 30), 0x74) << "the number in red";
    EXPECT_EQ(attr1(row, 31), 0x71) << "the rest in blue";
  }
}

TEST_F(BannerTest, AdapterErrorScreens) {
  // Both ways of starting share the box and the error text; only the last line differs, since a
  // launched simulator has a menu to return to.
  for (bool launched : {true, false}) {
    banner_draw(launched ? Banner::ADAPTER_LAUNCHED : Banner::ADAPTER_STANDALONE);
    expect_frame(7, 20);
    EXPECT_EQ(text_at(10, 18, "Error - Incompatible CGA Video Display Adapter"),
              "Error - Incompatible CGA Video Display Adapter");
    EXPECT_EQ(attr1(10, 18), 0x71);
    EXPECT_EQ(text_at(13, 11, "               Unable to Load KT610 Simulator"),
              "               Unable to Load KT610 Simulator");
    EXPECT_EQ(attr1(13, 30), 0x70);
    std::string last = launched ? "             Press <Esc> to return to main menu"
                                : "               Press any key to exit program";
    EXPECT_EQ(text_at(16, 11, last), last);
    EXPECT_EQ(attr1(16, 30), 0x71);
  }
}

TEST_F(BannerTest, LaunchChoiceKeys) {
  struct Case {
    std::vector<int> keys;
    ComPort launch_port;
    std::optional<ComPort> result;
    size_t left;  // keys still queued afterwards
  } cases[] = {
      {{KEY_ENTER}, ComPort::COM2, ComPort::COM2, 0},  // argument "1": COM2
      {{KEY_ENTER}, ComPort::COM1, ComPort::COM1, 0},  // "COM2" has "C" first: COM1
      // Other keys, F1 among them, are read and ignored.
      {{'x', KEY_F1, KEY_SPACE, KEY_ENTER}, ComPort::COM1, ComPort::COM1, 0},
      {{KEY_ESC, KEY_ENTER}, ComPort::COM2, std::nullopt, 1},  // Esc ends; Enter is not read
  };
  for (const Case& c : cases) {
    // The queue is emptied for each case, so keys left by one, such as the Enter behind Esc,
    // cannot answer the next.
    keyboard_reset();
    for (int k : c.keys) keyboard_type(k);
    EXPECT_EQ(launch_choice(c.launch_port), c.result);
    // The count left shows where reading stopped: x, F1, Space and Enter are all taken, but Esc
    // leaves the Enter behind it.
    EXPECT_EQ(keyboard_typed_pending(), c.left);
  }
}

// Unlike on the launch banner, Enter and Esc decide nothing here: 4, Enter, Esc and 0 are passed
// over until 2 gives COM2. Choice 3 returns no port.
TEST_F(BannerTest, PortChoiceKeys) {
  struct Case {
    std::vector<int> keys;
    std::optional<ComPort> result;
  } cases[] = {
      {{'1'}, ComPort::COM1},
      {{'2'}, ComPort::COM2},
      {{'3'}, std::nullopt},
      {{'4', KEY_ENTER, KEY_ESC, '0', '2'}, ComPort::COM2},
      {{KEY_ENTER, '4', '3'}, std::nullopt},
  };
  for (const Case& c : cases) {
    keyboard_reset();
    for (int k : c.keys) keyboard_type(k);
    EXPECT_EQ(port_choice(), c.result);
    // Each list ends with the key that decides, so nothing may be left.
    EXPECT_EQ(keyboard_typed_pending(), 0u);
  }
}
