// Soft wrapping: typing into full lines, joins, filler bytes, re-wrapping a whole text, and
// the lines that cannot be broken (no blank, no room).
#include "editor/wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/typing.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"

namespace {

using WrapTest = EditorTest;

const std::string A70 = std::string(70, 'a');
const std::string X79 = std::string(79, 'x');

TEST_F(WrapTest, TypingAtTheEndOfAFullLine) {
  struct Case {
    const char* name;
    std::string text;
    int line, column;
    int key;
    std::string after;
    int cursor_line, cursor_column;
  } cases[] = {
      {"a blank in the line: the last word moves on", A70 + " bbbbbbbb", 0, 79, 'c',
       A70 + "~bbbbbbbbc", 1, 9},
      {"no blank: a soft line end at column 79", X79, 0, 79, 'c', X79 + "~c", 1, 1},
      {"no blank, before a hard line end", X79 + "\nnext", 0, 79, 'c', X79 + "~c\nnext", 1, 1},
      {"Enter: re-wrapped first, then the line end", A70 + " bbbbbbbb", 0, 79, KEY_ENTER,
       A70 + "~bbbbbbbb\n", 2, 0},
      {"inside the line, before the break", A70 + " bbbbbbbb", 0, 5, 'c',
       "aaaaac" + std::string(65, 'a') + "~bbbbbbbb", 0, 6},
      {"the last line, from its start", X79, 0, 0, 'c', "c~" + X79, 0, 1},
      {"from its start, before a hard line end", X79 + "\n", 0, 0, 'c',
       "c~" + std::string(78, 'x') + "~x\n", 0, 1},
  };
  for (const Case& c : cases) {
    load_text(eb, c.text);
    move_to(eb, c.line, c.column);
    run_keys({c.key});
    EXPECT_EQ(text_of(eb), readable(c.after)) << c.name;
    EXPECT_EQ(eb->cursor_line, c.cursor_line) << c.name;
    EXPECT_EQ(eb->cursor_column, c.cursor_column) << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, true), "") << c.name;
    EXPECT_EQ(screen_fault(eb), "") << c.name;  // the whole window was redrawn
  }
  EXPECT_EQ(messages, 0);
}

TEST_F(WrapTest, TypeCharDoesAsInsertModeAndAnswersFull) {
  load_text(eb, A70 + " bbbbbbbb");
  move_to(eb, 0, 79);
  eb->insert_mode = 0;  // edit_buffer_type_char always inserts
  eb->key = 'c';
  EXPECT_EQ(edit_buffer_type_char(eb), 0);
  EXPECT_EQ(text_of(eb), A70 + "~bbbbbbbbc");
  eb->key = KEY_ENTER;
  EXPECT_EQ(edit_buffer_type_char(eb), 0);
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 0);
  EXPECT_EQ(screen_fault(eb), "");

  make(32);
  load_text(eb, "0123456789012345678901234567");  // 28 bytes; room for two more
  move_to(eb, 0, 3);
  eb->key = 'a';
  EXPECT_EQ(edit_buffer_type_char(eb), 0);
  eb->key = 'b';
  EXPECT_EQ(edit_buffer_type_char(eb), 0);
  eb->key = 'c';
  EXPECT_EQ(edit_buffer_type_char(eb), EDIT_BUFFER_FULL);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(eb->length, 30);
  EXPECT_EQ(text_of(eb), "012ab3456789012345678901234567");
  expect_sound("after the refused character");
}

TEST_F(WrapTest, DeletingALineEndJoinsAndReWraps) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;
    int cursor_column;
  } cases[] = {
      {"the joined line fits", "abc\ndef", "abc def", 3},
      {"the joined line is too long", std::string(50, 'a') + "\nbbbb " + std::string(40, 'c'),
       std::string(50, 'a') + " bbbb~" + std::string(40, 'c'), 50},
      {"a soft line end inside a paragraph", "abc~def~ghi\nnext", "abc def ghi\nnext", 3},
  };
  for (const Case& c : cases) {
    load_text(eb, c.text);
    move_to(eb, 0, c.cursor_column);
    run_keys({KEY_DEL});
    EXPECT_EQ(text_of(eb), readable(c.after)) << c.name;
    EXPECT_EQ(eb->cursor_line, 0) << c.name;
    EXPECT_EQ(eb->cursor_column, c.cursor_column) << c.name;
    EXPECT_EQ(*eb->cursor_pos, ' ') << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, true), "") << c.name;
  }
}

TEST_F(WrapTest, FillerBytesVanishWhenTheirLineIsReWrapped) {
  // Typing into a full line whose fillers sit before the cursor: they go, and the cursor stays
  // after the character it was after.
  load_text(eb, "```" + std::string(76, 'a'));
  move_to(eb, 0, 79);
  run_keys({'b'});
  EXPECT_EQ(text_of(eb), std::string(76, 'a') + "b");
  EXPECT_EQ(eb->cursor_column, 77);
  expect_sound("fillers before the cursor");

  load_text(eb, "a`b\nc``d");
  rewrap_all(eb);
  EXPECT_EQ(text_of(eb), "ab\ncd");
  expect_sound("rewrap_all");
}

TEST_F(WrapTest, RewrapAllBreaksOnlyLinesThatDoNotFit) {
  std::string words;
  for (int i = 0; i < 30; i++) words += "word ";
  struct Case {
    const char* name;
    std::string text;
    std::string after;
  } cases[] = {
      {"a line without a blank, 200 long", std::string(200, 'x'),
       X79 + "~" + X79 + "~" + std::string(42, 'x')},
      {"lines of 79 stay whole", X79 + "\n" + std::string(74, 'a') + " bbbb\n" + X79,
       X79 + "\n" + std::string(74, 'a') + " bbbb\n" + X79},
      // The break leaves room for one more character: 74 columns, not 79.
      {"words", words, words.substr(0, 74) + "~" + words.substr(75)},
      {"soft-wrapped short lines join", "ab~cd\nef~", "ab cd\nef "},
      // Each leading blank becomes a break of its own before the word is split.
      {"leading blanks before an overlong word", "   " + std::string(100, 'y'),
       "~~~" + std::string(79, 'y') + "~" + std::string(21, 'y')},
  };
  for (const Case& c : cases) {
    load_text(eb, c.text);
    rewrap_all(eb);
    EXPECT_EQ(text_of(eb), readable(c.after)) << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, false), "") << c.name;
    EXPECT_EQ(eb->cursor_offset, 0) << c.name;
  }
}

TEST_F(WrapTest, WrapLineAtTheStartOfAnOverlongLineBreaksAtColumn79) {
  load_text(eb, std::string(200, 'x'));
  int moved = 7;
  EXPECT_EQ(wrap_line(eb, &moved), 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(eb->text[79], SOFT_LINE_END);
  EXPECT_EQ(eb->length, 201);
  // A line that needs nothing answers -1 and leaves moved alone.
  load_text(eb, "short\nline");
  moved = 7;
  EXPECT_EQ(wrap_line(eb, &moved), -1);
  EXPECT_EQ(moved, 7);
}

TEST_F(WrapTest, AFullTextWithAnOverlongLineIsPassedOver) {
  make(256);
  std::string text = std::string(200, 'x') + "\n";
  while (text.size() < 254) text += 'y';  // length 254: no room for a soft line end
  load_text(eb, text);
  rewrap_all(eb);
  EXPECT_EQ(text_of(eb), text);
  expect_sound("rewrap_all without room");
  move_to(eb, 0, 100);
  run_keys({'z'});
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(text_of(eb), text);
  EXPECT_EQ(eb->cursor_column, 100);
  expect_sound("typing without room");
}

TEST_F(WrapTest, With160ColumnsLinesHold159Characters) {
  make(16384, 160);
  std::string line = std::string(150, 'a') + " bbbbbbbb";  // 159
  load_text(eb, line);
  move_to(eb, 0, 159);
  run_keys({'c'});
  EXPECT_EQ(text_of(eb), readable(std::string(150, 'a') + "~bbbbbbbbc"));
  load_text(eb, std::string(158, 'a'));
  move_to(eb, 0, 158);
  run_keys({'c'});
  EXPECT_EQ(text_of(eb), std::string(158, 'a') + "c");  // 159 still fits
  expect_sound("160 columns");
}

}  // namespace
