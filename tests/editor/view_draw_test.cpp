// The view and the drawing: scrolling at the ends of the text, the line-end marks, colour bytes
// left alone, long lines running on, and the 160-column area following the cursor.
#include <gtest/gtest.h>

#include <string>

#include "editor/draw.h"
#include "editor/view.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"
#include "tests/support/screen_probe.h"

namespace {

using ViewTest = EditorTest;

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST_F(ViewTest, ScrollingStopsAtBothEndsOfTheText) {
  load_text(eb, numbered_lines(3));  // lines 0-2 and an empty last line
  EXPECT_EQ(scroll_up(eb), 1);
  EXPECT_EQ(eb->top_offset, 0);
  EXPECT_EQ(eb->cursor_row, 0);
  EXPECT_EQ(scroll_down(eb), 0);
  EXPECT_EQ(eb->cursor_row, -1);
  EXPECT_EQ(scroll_down(eb), 0);
  EXPECT_EQ(scroll_down(eb), 1);  // the empty last line is now on row 0
  uint16_t top = eb->top_offset;
  EXPECT_EQ(eb->text()[top], END_OF_TEXT);
  EXPECT_EQ(scroll_down(eb), 1);  // and it goes no further
  EXPECT_EQ(eb->top_offset, top);
  EXPECT_EQ(scroll_up(eb), 0);
  EXPECT_EQ(eb->top_offset, 14);  // "line 2"
  EXPECT_EQ(scroll_up(eb), 0);
  EXPECT_EQ(scroll_up(eb), 0);
  EXPECT_EQ(eb->top_offset, 0);
  EXPECT_EQ(eb->cursor_row, 0);
  EXPECT_EQ(scroll_up(eb), 1);  // already at the start
  EXPECT_EQ(eb->cursor_row, 0);
  // Empty lines in front: the view steps onto each of them.
  load_text(eb, "\n\nabc");
  move_to(eb, 2, 1);
  eb->top_offset = 2;
  eb->cursor_row = 0;
  EXPECT_EQ(scroll_up(eb), 0);
  EXPECT_EQ(eb->top_offset, 1);
  EXPECT_EQ(scroll_up(eb), 1);
  EXPECT_EQ(eb->top_offset, 0);
  EXPECT_EQ(eb->cursor_row, 2);
}

TEST_F(ViewTest, TheViewFollowsTheCursor) {
  load_text(eb, numbered_lines(40));
  move_to(eb, 30, 2);
  EXPECT_EQ(keep_cursor_visible(eb), 1);
  EXPECT_EQ(eb->cursor_row, 20);
  EXPECT_EQ(keep_cursor_visible(eb), 0);
  move_to(eb, 3, 0);
  EXPECT_EQ(keep_cursor_visible(eb), 1);
  EXPECT_EQ(eb->cursor_row, 0);
  EXPECT_EQ(edit_buffer_fault(eb, true), "");
}

TEST_F(ViewTest, LineEndMarks) {
  load_text(eb, "ab~cd\n\nlast");
  redraw_window(eb);
  EXPECT_EQ(area_row(eb, 0), "ab");
  EXPECT_EQ(area_row(eb, 1), "cd");
  EXPECT_EQ(area_row(eb, 2), "");
  eb->show_marks = 1;
  redraw_window(eb);
  EXPECT_EQ(area_row(eb, 0), "ab\x1d");  // a soft line end: the left-right arrow
  EXPECT_EQ(area_row(eb, 1), "cd\x14");  // a hard one: the paragraph sign
  EXPECT_EQ(area_row(eb, 2), "\x14");    // an empty line shows its mark at column 0
  EXPECT_EQ(area_row(eb, 3), "last");    // the end of the text has no mark
  EXPECT_EQ(char_at(3, 2), 0x1D);        // and the screen shows the area
  EXPECT_EQ(char_at(5, 0), 0x14);
}

TEST_F(ViewTest, DrawingWritesCharactersOnlyAndStopsAtTheLastCell) {
  const int cells = 21 * 80;
  for (int i = 0; i < cells; i++) eb->window_area.cells[i].attr = 0x4E;  // as block marking would
  load_text(eb, std::string(cells + 50, 'z'));  // runs on through every row and past the last
  redraw_window(eb);
  for (int i = 0; i < cells; i++) {
    ASSERT_EQ(eb->window_area.cells[i].ch, 'z') << i;
    ASSERT_EQ(eb->window_area.cells[i].attr, 0x4E) << i;
  }
  EXPECT_EQ(attr_at(3, 0), 0x4E);
  load_text(eb, "");
  redraw_window(eb);
  EXPECT_EQ(area_row(eb, 0), "");
  EXPECT_EQ(area_row(eb, 20), "");
}

TEST_F(ViewTest, ALongLineRunsOnAndTheLinesBelowFollowIt) {
  load_text(eb, std::string(100, 'l') + "\nnext");
  redraw_window(eb);
  EXPECT_EQ(area_row(eb, 0), std::string(80, 'l'));
  EXPECT_EQ(area_row(eb, 1), std::string(20, 'l'));
  EXPECT_EQ(area_row(eb, 2), "next");
  // Redrawing the long line alone would leave the rows below behind; they are redrawn too.
  eb->text()[0] = 'L';
  eb->text()[102] = 'N';
  redraw_line(eb);
  EXPECT_EQ(area_row(eb, 0), "L" + std::string(79, 'l'));
  EXPECT_EQ(area_row(eb, 2), "nNxt");
  // A line of 80 characters runs on by its line end alone; one character less and the rows
  // below move up.
  load_text(eb, std::string(80, 'x') + "\nnext");
  redraw_window(eb);
  EXPECT_EQ(area_row(eb, 2), "next");
  run_keys({KEY_DEL});
  EXPECT_EQ(area_row(eb, 0), std::string(79, 'x'));
  EXPECT_EQ(area_row(eb, 1), "next");
  EXPECT_EQ(screen_fault(eb), "");
}

TEST_F(ViewTest, The160ColumnAreaFollowsTheCursorSideways) {
  make(16384, 160);
  load_text(eb, std::string(150, 'a') + "Z");
  redraw_window(eb);
  EXPECT_EQ(char_at(3, 79), 'a');
  move_to(eb, 0, 150);
  place_window_cursor(eb);
  EXPECT_EQ(window_area_offset(eb->window), 71);
  EXPECT_EQ(char_at(3, 79), 'Z');
  move_to(eb, 0, 0);
  place_window_cursor(eb);
  EXPECT_EQ(window_area_offset(eb->window), 0);
}

}  // namespace
