// Soft wrapping: typing into full lines, joins, the breaks for the screen only, re-wrapping a
// whole text, and the lines that cannot be broken (no blank, no room).
#include "editor/wrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
      // Without a blank the break is for the screen only ('`').
      {"no blank: a break at column 79", X79, 0, 79, 'c', X79 + "`c", 1, 1},
      {"no blank, before a hard line end", X79 + "\nnext", 0, 79, 'c', X79 + "`c\nnext", 1, 1},
      {"Enter: re-wrapped first, then the line end", A70 + " bbbbbbbb", 0, 79, KEY_ENTER,
       A70 + "~bbbbbbbb\n", 2, 0},
      {"inside the line, before the break", A70 + " bbbbbbbb", 0, 5, 'c',
       "aaaaac" + std::string(65, 'a') + "~bbbbbbbb", 0, 6},
      {"the last line, from its start", X79, 0, 0, 'c', "c`" + X79, 0, 1},
      // The second break, at column 78, is joined again by the re-wrap of the next line.
      {"from its start, before a hard line end", X79 + "\n", 0, 0, 'c', "c`" + X79 + "\n", 0, 1},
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
    EXPECT_EQ(*eb->cursor_pos(), ' ') << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, true), "") << c.name;
  }
}

std::string as_typed(const EditBuffer* eb) {
  std::string out(eb->length + 1u, '\0');
  const size_t n =
      edit_buffer_text_as_typed(eb, reinterpret_cast<uint8_t*>(out.data()), out.size());
  EXPECT_EQ(uint8_t(out[n]), END_OF_TEXT);
  out.resize(n);
  return readable(out);
}

// A remark or a quoted text that the editor wrapped at a blank is one line as typed; a soft line
// end elsewhere stays one, and a hard line end ends the remark or the quote.
TEST_F(WrapTest, AWrappedRemarkOrQuotedTextIsOneLineAsTyped) {
  struct Case {
    const char* name;
    std::string text, typed;
  } cases[] = {
      {"remark", "1A10 ; move home~then 1G slowly\n1G", "1A10 ; move home then 1G slowly\n1G"},
      {"quoted", "1DTXT\"PRESS~START\" 1XT~1G", "1DTXT\"PRESS START\" 1XT~1G"},
      {"outside both", "1A10 1V5~1G ; go", "1A10 1V5~1G ; go"},
      {"the hard end closes them", "; a\n1G~\"b~c\"~2G", "; a\n1G~\"b c\"~2G"},
      {"a ; inside quotes is text", "\"a;b\"~1G", "\"a;b\"~1G"},
  };
  for (const Case& c : cases) {
    load_text(eb, c.text);
    EXPECT_EQ(as_typed(eb), c.typed) << c.name;
  }
  // As the editor makes it: typed past the window's width.
  edit_buffer_clear(eb);
  const std::string line =
      "1A10 1V5 ; move to the home switch then back off slowly and wait for the 1G signal to go";
  run_keys(std::vector<int>(line.begin(), line.end()));
  ASSERT_NE(text_of(eb).find('~'), std::string::npos) << "the editor wrapped it";
  EXPECT_EQ(as_typed(eb), line);
  // As a file, an upload or a script brings it: appended byte by byte, then a long quoted
  // word with no blank to break at.
  const std::string quoted = "1DTXT\"" + std::string(100, 'W') + "\" 1XT";
  edit_buffer_clear(eb);
  for (char ch : line + "\r" + quoted) edit_buffer_append(eb, uint8_t(ch));
  EXPECT_EQ(as_typed(eb), line + "\n" + quoted);
}

// A word longer than the window is broken for the screen only: typing, joining, deleting around
// the break and re-wrapping to another width never split it, and the text as typed is the word.
TEST_F(WrapTest, ABreakForTheScreenOnlyNeverSplitsTheWord) {
  std::string word;
  for (int i = 0; i < 100; i++) word += char('0' + i % 10);
  std::vector<int> keys(word.begin(), word.end());
  for (int k : keys) run_keys({k});
  EXPECT_EQ(text_of(eb), word.substr(0, 79) + "`" + word.substr(79));
  EXPECT_EQ(as_typed(eb), word);

  // Backspace at the start of the second screen line deletes the character before the break.
  move_to(eb, 1, 0);
  run_keys({KEY_BACKSPACE});
  std::string want = word.substr(0, 78) + word.substr(79);
  EXPECT_EQ(as_typed(eb), want);
  // Del on the break deletes the character after it.
  const uint8_t* brk = static_cast<const uint8_t*>(std::memchr(eb->text(), SCREEN_LINE_END, 99));
  ASSERT_NE(brk, nullptr);
  const int at = int(brk - eb->text());
  move_to(eb, 0, at);
  run_keys({KEY_DEL});
  want.erase(size_t(at), 1);
  EXPECT_EQ(as_typed(eb), want);
  // Deleting inside the first line closes the word up too.
  move_to(eb, 0, 10);
  run_keys({KEY_DEL, KEY_DEL});
  want.erase(10, 2);
  EXPECT_EQ(as_typed(eb), want);
  expect_sound("after the deletions");

  // A join of the break gives the bytes back with no blank: delete_char on it at a column.
  load_text(eb, "abc`def\nx");
  move_to(eb, 0, 3);
  delete_char(eb);
  EXPECT_EQ(text_of(eb), "abcdef\nx");
  // Re-wrapping for another width joins breaks made for the screen without a blank.
  load_text(eb, word.substr(0, 79) + "`" + word.substr(79, 40) + "\nnext");
  make(16384, 160);
  load_text(eb, word.substr(0, 79) + "`" + word.substr(79, 40) + "\nnext");
  rewrap_all(eb);
  EXPECT_EQ(text_of(eb), word.substr(0, 119) + "\nnext");
  expect_sound("rewrap_all at 160 columns");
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
       X79 + "`" + X79 + "`" + std::string(42, 'x')},
      {"lines of 79 stay whole", X79 + "\n" + std::string(74, 'a') + " bbbb\n" + X79,
       X79 + "\n" + std::string(74, 'a') + " bbbb\n" + X79},
      // The break leaves room for one more character: 74 columns, not 79.
      {"words", words, words.substr(0, 74) + "~" + words.substr(75)},
      {"soft-wrapped short lines join", "ab~cd\nef~", "ab cd\nef "},
      // Each leading blank becomes a break of its own before the word is split.
      {"leading blanks before an overlong word", "   " + std::string(100, 'y'),
       "~~~" + std::string(79, 'y') + "`" + std::string(21, 'y')},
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
  EXPECT_EQ(eb->text()[79], SCREEN_LINE_END);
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
