// Windows: what they cover comes back, printing stays inside, hide/show, absolute mode,
// scrolling, numbers and the wide cell area.
#include "platform/textui/window.h"

#include <gtest/gtest.h>

#include "platform/textui/colour_sets.h"
#include "platform/textui/window_styles.h"
#include "tests/support/screen_probe.h"

namespace {

// Each test starts from a reset toolkit and a screen filled with '.' in attribute 0x17. A window
// that fails to put back what it covered leaves a cell with another character or attribute, which
// screen_is_background() finds by comparing both in each screen cell.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {'.', 0x17};
  }
  static bool screen_is_background() {
    for (int i = 0; i < SCREEN_CELLS; i++)
      if (video_memory()[i].ch != '.' || video_memory()[i].attr != 0x17) return false;
    return true;
  }
};

TEST_F(WindowTest, OpenDrawsFrameAndFillCloseRestores) {
  // Corners are inclusive, so the frame takes rows 2 and 6 and columns 3 and 12. That leaves
  // columns 4 to 11 inside, eight cells, which is why the long text below stops at "hello wo" and
  // column 12 keeps its frame character.
  int w = open_window(2, 3, 6, 12, "T", WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  ASSERT_GE(w, 0);
  EXPECT_EQ(current_window(), w);
  EXPECT_EQ(char_at(2, 3), 0xDA);
  EXPECT_EQ(char_at(6, 12), 0xD9);
  EXPECT_EQ(char_at(4, 3), 0xB3);
  EXPECT_EQ(screen_text(2, 6, 3), " T ");
  EXPECT_EQ(char_at(3, 4), ' ');
  EXPECT_EQ(attr_at(3, 4), colour_set_attr(0));
  EXPECT_EQ(char_at(2, 2), '.');
  print_at(0, 0, "hello world, too long");
  EXPECT_EQ(screen_text(3, 4, 8), "hello wo");  // cut at the inner right edge
  EXPECT_EQ(char_at(3, 12), 0xB3);
  close_window(w);
  EXPECT_TRUE(screen_is_background());
  EXPECT_EQ(current_window(), -1);
}

TEST_F(WindowTest, WindowsThatDoNotFitAreRefused) {
  // Bottom row 25 is one too many, since the last row is 24; the full-screen window at the end of
  // this test shows the largest size accepted.
  EXPECT_EQ(open_window(0, 0, 25, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' '), -1);
  EXPECT_EQ(open_window(0, -1, 10, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' '), -1);
  EXPECT_EQ(open_window(5, 5, 4, 10, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' '), -1);
  // The frame alone uses both rows 5 and 6.
  EXPECT_EQ(open_window(5, 5, 6, 10, nullptr, WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' '),
            -1);  // no inner row
  EXPECT_GE(open_window(0, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, 177), 0);
  EXPECT_EQ(char_at(24, 79), 177);
}

TEST_F(WindowTest, NestedWindowsCloseInAnyOrder) {
  int a = open_window(1, 1, 10, 40, nullptr, WS_BOX, 0, 0, COLOUR_SET_BRIGHT, ' ');
  // Overlaps the first window in rows 5 to 10, columns 20 to 40, so what this one covers there is
  // the other window's cells, not the dots.
  int b = open_window(5, 20, 15, 60, nullptr, WS_BOX, 0, 0, 2, ' ');
  close_window(b);
  close_window(a);
  EXPECT_TRUE(screen_is_background());
}

TEST_F(WindowTest, HideAndShowKeepTheContents) {
  int w = open_window(3, 0, 5, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  // print_at writes to the current window, here the one just opened, while print_in takes the
  // window as an argument and so also reaches it when hidden.
  print_at(1, 2, "kept");
  hide_window(w);
  EXPECT_TRUE(screen_is_background());
  print_in(w, 0, 0, "while hidden");  // goes to the hidden contents
  EXPECT_TRUE(screen_is_background());
  show_window(w);
  EXPECT_EQ(screen_text(4, 2, 4), "kept");
  EXPECT_EQ(screen_text(3, 0, 12), "while hidden");
  close_window(w);
  EXPECT_TRUE(screen_is_background());
}

TEST_F(WindowTest, CursorAndAbsoluteMode) {
  int w = open_window(10, 10, 14, 30, nullptr, WS_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  // The inner area starts at row 11, column 11, so window position (2, 3) is screen position (13,
  // 14).
  set_cursor(2, 3);
  int r, c;
  screen_cursor(&r, &c);
  EXPECT_EQ(r, 13);
  EXPECT_EQ(c, 14);
  set_absolute_mode(true);
  print_at(0, 0, "abs", 0x4F);
  EXPECT_EQ(screen_text(0, 0, 3), "abs");
  EXPECT_EQ(attr_at(0, 0), 0x4F);
  // Moves only the absolute cursor; the window's own position must survive for the check after the
  // mode is switched off.
  set_cursor(20, 5);
  screen_cursor(&r, &c);
  EXPECT_EQ(r, 20);
  set_absolute_mode(false);
  screen_cursor(&r, &c);  // back on the window's cursor
  EXPECT_EQ(r, 13);
  close_window(w);
}

TEST_F(WindowTest, ScrollRectMovesLinesAndFillsWithTheAttribute) {
  for (int r = 0; r < 5; r++) screen_cell(r, 0).ch = char('A' + r);
  // A positive count moves lines up: A B C D E becomes B C D E and a blank.
  scroll_rect(0, 0, 4, 0, 1, 0x70);
  EXPECT_EQ(screen_text(0, 0, 1) + screen_text(3, 0, 1), "BE");
  EXPECT_EQ(char_at(4, 0), ' ');
  EXPECT_EQ(attr_at(4, 0), 0x70);
  EXPECT_EQ(char_at(0, 1), '.');  // outside the rectangle
  // A negative count moves lines down, so B goes from row 0 to row 2 and rows 0 and 1 are blanked.
  scroll_rect(0, 0, 4, 0, -2, 0x07);
  EXPECT_EQ(char_at(2, 0), 'B');
  EXPECT_EQ(char_at(1, 0), ' ');
  // A count of 0 clears the rectangle instead of leaving it unmoved.
  scroll_rect(0, 0, 4, 0, 0, 0x07);
  EXPECT_EQ(char_at(2, 0), ' ');
}

TEST_F(WindowTest, PrintNumberRightAlignsInThePicture) {
  open_window(0, 0, 2, 20, nullptr, WS_PANE, 0, 0, COLOUR_SET_PLAIN, ' ');
  // The picture's length is the field width, and a minus sign uses one place. A number that
  // doesn't fit shows as '>' followed by nines: 123456 in three places gives ">99". The
  // eleven-digit value also needs more than 32 bits.
  struct {
    int64_t value;
    const char* picture;
    const char* shown;
  } cases[] = {{42, "#####", "   42"},
               {0, "###", "  0"},
               {-7, "####", "  -7"},
               {123456, "###", ">99"},
               {83971883008, "##########", ">999999999"},
               {65535, "#####", "65535"}};
  for (auto c : cases) {
    print_number(1, 0, c.value, c.picture);
    EXPECT_EQ(screen_text(1, 0, int(strlen(c.shown))), c.shown) << c.value;
  }
}

TEST_F(WindowTest, WideCellAreaFollowsTheCursor) {
  int w = open_window(3, 0, 23, 79, nullptr, WS_TEXT_PANE, 0, 160, COLOUR_SET_TEXT, ' ');
  ASSERT_EQ(window_area_width(w), 160);
  Cell* area = window_area(w);
  ASSERT_NE(area, nullptr);
  // Writing through the area pointer changes only the stored cells; window_show_area then brings
  // them to the screen.
  area[0] = {'L', 0x1F};
  area[150] = {'R', 0x1F};
  window_show_area(w, 0, 0);
  EXPECT_EQ(char_at(3, 0), 'L');
  // The window shows 80 of the 160 columns, so the view moves just far enough to put column 150 in
  // the last one: 150 - 79 = 71.
  set_cursor(0, 150);
  EXPECT_EQ(window_area_offset(w), 71);
  EXPECT_EQ(char_at(3, 79), 'R');
  int r, c;
  screen_cursor(&r, &c);
  EXPECT_EQ(c, 79);
  set_cursor(0, 0);
  EXPECT_EQ(window_area_offset(w), 0);
  EXPECT_EQ(char_at(3, 0), 'L');
}

TEST_F(WindowTest, MessageWindowLineIsBlankedBeforeEachText) {
  int s = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(s, 0, 0);
  show_message("a long description");
  // Shorter than the text before it, so leftovers of the long description would show up in the
  // row; a null text then leaves the line blank.
  show_message("short");
  EXPECT_EQ(screen_row(24), "short");
  show_message(nullptr);
  EXPECT_EQ(screen_row(24), "");
}

}  // namespace
