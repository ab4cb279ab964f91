// Cursor steps: line ends, the ends of the text, and the column carried up and down.
#include "editor/cursor.h"

#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"

namespace {

using CursorTest = EditorTest;

TEST_F(CursorTest, StepsAtTheEndsOfTheTextChangeNothing) {
  load_text(eb, "ab\ncd");
  move_to(eb, 1, 2);  // on the end-of-text byte
  cursor_right(eb);
  EXPECT_EQ(eb->cursor_offset, 5);
  EXPECT_EQ(eb->cursor_column, 2);
  move_to(eb, 0, 0);
  EXPECT_TRUE(cursor_left(eb));
  EXPECT_EQ(eb->cursor_offset, 0);
  EXPECT_EQ(cursor_up(eb), 1);
  EXPECT_EQ(eb->cursor_offset, 0);
  move_to(eb, 1, 1);
  EXPECT_EQ(cursor_down(eb), 1);
  EXPECT_EQ(eb->cursor_offset, 4);
  EXPECT_EQ(eb->cursor_column, 1);
  expect_sound("at the ends");
}

TEST_F(CursorTest, LeftAndRightCrossLineEndsOfBothKinds) {
  load_text(eb, "abc\nde~f");
  move_to(eb, 0, 3);
  cursor_right(eb);
  EXPECT_EQ(eb->cursor_line, 1);
  EXPECT_EQ(eb->cursor_column, 0);
  EXPECT_EQ(eb->cursor_row, 1);
  cursor_left(eb);
  EXPECT_EQ(eb->cursor_line, 0);
  EXPECT_EQ(eb->cursor_column, 3);
  EXPECT_EQ(eb->cursor_row, 0);
  move_to(eb, 2, 0);
  cursor_left(eb);  // onto the soft line end
  EXPECT_EQ(eb->cursor_line, 1);
  EXPECT_EQ(eb->cursor_column, 2);
  expect_sound("after crossing");
}

TEST_F(CursorTest, UpAndDownTakeTheSmallerColumn) {
  load_text(eb, std::string(50, 'a') + "\n" + std::string(10, 'b') + "\n" + std::string(60, 'c'));
  move_to(eb, 0, 40);
  ASSERT_EQ(cursor_down(eb), 0);
  EXPECT_EQ(eb->cursor_column, 10);  // end of the short line
  ASSERT_EQ(cursor_down(eb), 0);
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 10);  // no goal column is remembered
  move_to(eb, 2, 55);
  ASSERT_EQ(cursor_up(eb), 0);
  EXPECT_EQ(eb->cursor_column, 10);
  ASSERT_EQ(cursor_up(eb), 0);
  EXPECT_EQ(eb->cursor_column, 10);
  EXPECT_EQ(eb->cursor_line, 0);
  expect_sound("after up and down");
}

TEST_F(CursorTest, LineHomeEndAndLength) {
  load_text(eb, "one\ntwo three\n");
  move_to(eb, 1, 5);
  EXPECT_EQ(line_length(eb), 9);
  EXPECT_EQ(eb->cursor_column, 5);  // line_length leaves the cursor where it was
  line_end(eb);
  EXPECT_EQ(eb->cursor_column, 9);
  EXPECT_EQ(*eb->cursor_pos(), '\n');
  line_home(eb);
  EXPECT_EQ(eb->cursor_offset, 4);
  move_to(eb, 2, 0);
  EXPECT_EQ(line_length(eb), 0);  // the empty last line
  expect_sound("home and end");
}

}  // namespace
