// The text model: limits, appending received bytes, the primitive edits, making and ending
// the editor.
#include "editor/edit_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/cursor.h"
#include "editor/editor_window.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"
#include "tests/support/screen_probe.h"

namespace {

class EditBufferTest : public EditorTest {
 protected:
  // Each tenth byte is a line end, so no line grows past nine letters and wrapping can't add
  // bytes: the length is exactly the one asked for. It must stay below the capacity, which
  // load_text asserts.
  void fill_to(int length) {  // raw bytes: short lines of letters
    std::string s;
    for (int i = 0; i < length; i++) s += i % 10 == 9 ? '\n' : 'a';
    load_text(eb, s);
  }
  std::string append_all(const std::string& bytes) {
    for (char c : bytes) edit_buffer_append(eb, uint8_t(c));
    return text_of(eb);
  }
};

// A new buffer starts with insert_mode 0 and a cleared one with 1, so the two states are checked
// separately. The zero check over the storage starts at byte 1 because byte 0 already holds the
// end-of-text byte.
TEST_F(EditBufferTest, NewAndClearedBuffersHoldOnlyTheEndOfTextByte) {
  const EditBufferPtr fresh(edit_buffer_new(16384));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->magic, EDIT_BUFFER_MAGIC);
  EXPECT_EQ(fresh->reformat, 1);
  EXPECT_EQ(fresh->insert_mode, 0);
  EXPECT_EQ(fresh->length, 0);
  EXPECT_EQ(fresh->text()[0], END_OF_TEXT);
  EXPECT_EQ(fresh->cursor_offset, 0);
  EXPECT_EQ(fresh->top_offset, 0);
  EXPECT_EQ(fresh->storage.size(), size_t(16384 + EDIT_STORAGE_SLACK));
  EXPECT_EQ(std::memcmp(fresh->keys, default_keys, sizeof fresh->keys), 0);
  EXPECT_EQ(fresh->keys[KEYS_SEARCH], KEY_ALT_S);
  EXPECT_EQ(fresh->keys[KEYS_NONE], 0);
  EXPECT_EQ(fresh->anchor_offset, -1);
  EXPECT_TRUE(fresh->clipboard.empty());
  for (int i = 1; i < 16384 + EDIT_STORAGE_SLACK; i++) ASSERT_EQ(fresh->text()[i], 0) << i;

  load_text(eb, "first\nsecond line\nthird");
  // Moves the cursor off the start and turns insert_mode off, so that the values expected after
  // the clear can't be left over from loading.
  move_to(eb, 2, 3);
  eb->insert_mode = 0;
  edit_buffer_clear(eb);
  EXPECT_EQ(eb->insert_mode, 1);
  EXPECT_EQ(eb->length, 0);
  EXPECT_EQ(*eb->text(), END_OF_TEXT);
  EXPECT_EQ(eb->cursor_offset, 0);
  EXPECT_EQ(eb->cursor_line, 0);
  EXPECT_EQ(eb->cursor_column, 0);
  EXPECT_EQ(eb->cursor_row, 0);
  expect_sound("cleared");
}

TEST_F(EditBufferTest, CapacityMustBeOneOfTheStorageSizes) {
  // 64513 is one past the largest size accepted below. The sizes listed as good are not the only
  // ones that work: a later test makes an editor of 64 bytes.
  for (int bad : {-1, 0, 1, 64513, 65536, 100000}) EXPECT_EQ(edit_buffer_new(bad), nullptr) << bad;
  for (int good : {16384, 32768, 49152, 64512}) {
    const EditBufferPtr b(edit_buffer_new(good));
    ASSERT_NE(b, nullptr) << good;
    EXPECT_EQ(b->capacity, good);
  }
}

TEST_F(EditBufferTest, MakeRoomStopsAtCapacityMinusTwo) {
  for (int capacity : {16384, 32768, 64512}) {
    make(capacity);
    // Leaves room for exactly one successful make_room. With a capacity of 16384 the length goes
    // from 16381 to 16382, and the next call must return 1 and change nothing.
    fill_to(capacity - 3);
    move_to(eb, 0, 2);
    ASSERT_EQ(make_room(eb), 0) << capacity;
    EXPECT_EQ(eb->length, capacity - 2);
    EXPECT_EQ(eb->text()[2], eb->text()[3]);  // the byte at the cursor keeps its old value
    std::string before = text_of(eb);
    EXPECT_EQ(make_room(eb), 1) << capacity;  // length capacity - 2 is the limit
    EXPECT_EQ(text_of(eb), before);
    EXPECT_EQ(*eb->end(), END_OF_TEXT);
    expect_sound("make_room at the limit");
  }
}

TEST_F(EditBufferTest, AppendStopsAtCapacityMinusOneAndLeavesTheMessageToItsCaller) {
  // The carriage return in each tenth place is stored as a one-byte line end and keeps the lines
  // short, so no wrap adds a byte and 16383 calls give a length of 16383. Appending may thus fill
  // one byte more than make_room, which stops at 16382.
  for (int i = 0; i < 16383; i++)
    ASSERT_EQ(edit_buffer_append(eb, i % 10 == 9 ? '\r' : 'a'), 0) << i;
  EXPECT_EQ(eb->length, 16383);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(edit_buffer_append(eb, 'b'), EDIT_BUFFER_FULL);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(eb->length, 16383);
  EXPECT_EQ(eb->text()[16382], 'a');
  expect_sound("after the refused byte");
}

TEST_F(EditBufferTest, AppendRefusesABreakThatNeedsTwoBytesWhenOneIsLeft) {
  // The last line holds 79 characters without a blank: the next byte needs a line end first.
  std::string s;
  while (s.size() < size_t(16382 - 79)) s += s.size() % 10 == 9 ? '\n' : 'a';
  // The padding is 16303 bytes long and would end in a letter. Forcing a line end there starts the
  // z's at column 0, so that all 79 share one line and bring the length to 16382.
  s.back() = '\n';
  for (char c : s) ASSERT_EQ(edit_buffer_append(eb, c), 0);
  for (int i = 0; i < 79; i++) ASSERT_EQ(edit_buffer_append(eb, 'z'), 0);
  ASSERT_EQ(eb->length, 16382);
  // A break plus the letter would make 16384 bytes, one over the limit of 16383. The refusal must
  // come before either is stored; a break left behind would show as a length of 16383.
  EXPECT_EQ(edit_buffer_append(eb, 'y'), EDIT_BUFFER_FULL);
  EXPECT_EQ(eb->length, 16382);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(edit_buffer_append(eb, '\r'), 0);  // a line end alone still fits
  EXPECT_EQ(eb->length, 16383);
  expect_sound("after the refusals");
}

// A soft line end takes the place of the blank it breaks at, so the 100 bytes of that case stay
// 100. A screen break is an extra byte, so 100 letters become 101. Blanks that only lead the line
// are no place for a soft break, hence the screen break before the final w.
TEST_F(EditBufferTest, AppendedBytesBecomeLinesOfTheWindowWidth) {
  const std::string hundred(100, 'q');
  std::string blank_at_60 = std::string(59, 'a') + " " + std::string(40, 'b');
  std::string blanks_then_word = std::string(79, ' ') + "w";
  struct Case {
    const char* name;
    std::string in;
    bool tandem;
    std::string out;
  } cases[] = {
      {"CR LF", "XY\r\nZW", false, "XY\n\nZW"},
      {"CR LF, Tandem 4 / MDR", "XY\r\nZW", true, "XY\nZW"},
      // The reserved bytes come in as "?" (counted below); Esc means nothing.
      {"NUL, Esc and end-of-text bytes",
       std::string("a\0b\x1b"
                   "c\x1a"
                   "d",
                   7),
       false, "a?bc?d"},
      // The breaks are the editor's own, as typing makes them: at a blank a soft line end,
      // without one a break for the screen only. The line stays one line as it came.
      {"100 characters without a blank", hundred, false,
       std::string(79, 'q') + "`" + std::string(21, 'q')},
      {"the 60th character a blank", blank_at_60, false,
       std::string(59, 'a') + "~" + std::string(40, 'b')},
      {"only blanks before the last word", blanks_then_word, false, std::string(79, ' ') + "`w"},
      {"the two line breaks of wrapping",
       "a\xa0"
       "b\x8a"
       "c",
       false, "a?b?c"},
  };
  // One buffer serves all the cases, so the text, the count of replaced bytes and the line-feed
  // switch are set anew for each; otherwise one case would carry into the next.
  for (const Case& c : cases) {
    edit_buffer_clear(eb);
    eb->replaced_bytes = 0;
    eb->drop_line_feeds = c.tandem;
    EXPECT_EQ(append_all(c.in), readable(c.out)) << c.name;
    // No input holds a question mark of its own, so those in the expected text are exactly the
    // replaced bytes. The case with NUL, Esc and end-of-text counts 2: the Esc is dropped without
    // being counted.
    EXPECT_EQ(eb->replaced_bytes, std::count(c.out.begin(), c.out.end(), '?')) << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, false), "") << c.name;
  }
  eb->drop_line_feeds = 0;
  // After the break at the blank, characters 61 to 80 start the next line.
  edit_buffer_clear(eb);
  append_all(std::string(59, 'a') + " " + std::string(20, 'b'));
  EXPECT_EQ(eb->cursor_line, 1);
  EXPECT_EQ(eb->cursor_column, 20);
  EXPECT_EQ(messages, 0);
}

// The break column follows the line width: 159 letters, the break, then the remaining 41 of the
// 200. At 80 columns the same rule breaks after 79.
TEST_F(EditBufferTest, AppendWith160ColumnsBreaksAt159) {
  make(16384, 160);
  append_all(std::string(200, 'm'));
  EXPECT_EQ(text_of(eb), std::string(159, 'm') + "`" + std::string(41, 'm'));
}

// What happens at a line end depends on the cursor's column. At column 0 the line end goes and the
// text shrinks by one byte; after text it turns into a blank, so the words on both sides stay
// apart and the length is unchanged. On the end-of-text byte nothing is deleted.
TEST_F(EditBufferTest, DeleteCharJoinsAtAColumnAndRemovesEmptyLines) {
  struct Case {
    const char* name;
    std::string text;
    int line, column;
    std::string after;
  } cases[] = {
      {"line end of an empty line", "ab\n\ncd", 1, 0, "ab\ncd"},
      {"hard line end after text", "ab\ncd", 0, 2, "ab cd"},
      {"soft line end after text", "ab~cd", 0, 2, "ab cd"},
      {"an ordinary character", "abc", 0, 1, "ac"},
      {"the end-of-text byte", "abc", 0, 3, "abc"},
      {"line end at column 0 of the first line", "\nab", 0, 0, "ab"},
  };
  for (const Case& c : cases) {
    load_text(eb, c.text);
    move_to(eb, c.line, c.column);
    const uint16_t where = eb->cursor_offset;
    delete_char(eb);
    EXPECT_EQ(text_of(eb), c.after) << c.name;
    EXPECT_EQ(eb->cursor_offset, where) << c.name;
    EXPECT_EQ(edit_buffer_fault(eb, false), "") << c.name;
  }
}

TEST_F(EditBufferTest, InsertBlockChecksItsSourceAndTheRoom) {
  load_text(eb, "abcd");
  move_to(eb, 0, 2);
  const uint8_t xy[] = {'X', 'Y'};
  EXPECT_EQ(insert_block(eb, xy, 2), 0);
  EXPECT_EQ(text_of(eb), "abXYcd");
  EXPECT_EQ(*eb->cursor_pos(), 'X');  // the cursor stays on the first inserted byte
  EXPECT_EQ(eb->cursor_column, 2);
  // A source that is null, starts with zero or holds an end-of-text byte is refused whole. The
  // text is compared afterwards because a partial insert, such as the 'a' before the end byte,
  // would also be wrong.
  const uint8_t zero_first[] = {0, 'a'};
  const uint8_t end_inside[] = {'a', END_OF_TEXT, 'b'};
  EXPECT_EQ(insert_block(eb, nullptr, 2), -1);
  EXPECT_EQ(insert_block(eb, zero_first, 2), -1);
  EXPECT_EQ(insert_block(eb, end_inside, 3), -1);
  EXPECT_EQ(text_of(eb), "abXYcd");

  // A small capacity brings the limit within reach of one short line: 62 bytes fit, as with
  // make_room, and a single further byte is refused.
  make(64);
  load_text(eb, std::string(50, 'a'));
  std::string big(12, 'b');
  const uint8_t* src = reinterpret_cast<const uint8_t*>(big.data());
  EXPECT_EQ(insert_block(eb, src, 12), 0);  // 50 + 12 = capacity - 2
  EXPECT_EQ(eb->length, 62);
  EXPECT_EQ(insert_block(eb, src, 1), -1);
  EXPECT_EQ(eb->length, 62);
  expect_sound("after the blocks");
}

// The line width sets only the width of the cell area. The window itself covers columns 0 to 79
// and rows 3 to 23 in both cases, which gives the 21 rows and an information text of 81 bytes even
// at 160 columns.
TEST_F(EditBufferTest, EditorCreateGivesAWindowAreaOfTheLineWidth) {
  for (int width : {80, 160}) {
    make(16384, width);
    EXPECT_EQ(eb->window_area.width, width);
    EXPECT_EQ(eb->window_area.rows, 21);
    EXPECT_NE(eb->window_area.cells, nullptr);
    EXPECT_EQ(eb->window_area.screen_top, 3);
    EXPECT_EQ(eb->window_area.normal_attr, colour_set_attr(COLOUR_SET_TEXT));
    EXPECT_NE(eb->window_area.highlight_attr, eb->window_area.normal_attr);
    EXPECT_TRUE(window_is_open(eb->window));
    EXPECT_EQ(eb->info_text.size(), 81u);  // the window's width and the zero
  }
}

TEST_F(EditBufferTest, EditorCreateWithoutMemoryShowsItsMessageAndLeavesNoWindow) {
  // The fixture's editor must go first, since its open window would keep current_window from being
  // -1 below. The borrowed pointer is cleared with it because it would dangle.
  editor.reset();
  eb = nullptr;
  textui_error = 0;
  EXPECT_EQ(editor_create(3, 0, 23, 79, MAX_EDIT_CAPACITY + 1, nullptr, 9, 80), nullptr);
  EXPECT_STREQ(editor_last_error(), "no editor holds a text of that size");
  EXPECT_EQ(textui_error, 0);  // the toolkit's own, not the editor's
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Not enough Memory for Editor.  Press any key to continue."),
            std::string::npos);
  EXPECT_EQ(current_window(), -1);
  // This failure only sets the error text. The message count therefore stays at the 1 left by the
  // refused capacity.
  EXPECT_EQ(editor_create(3, 0, 25, 79, 16384, nullptr, 9, 80), nullptr);  // does not fit
  EXPECT_STREQ(editor_last_error(), "the editor's window could not be opened");
  EXPECT_EQ(messages, 1);
}

TEST_F(EditBufferTest, EditorDestroyRefusesAnObjectWithoutItsMagic) {
  textui_error = 0;
  eb->magic = 1;
  EXPECT_EQ(editor_destroy(eb), -1);
  EXPECT_STREQ(editor_last_error(), "not an editor");
  EXPECT_EQ(textui_error, 0);
  EXPECT_TRUE(window_is_open(eb->window));
  // A refused destroy leaves the object and its window intact, so putting the magic back is enough
  // for the next call to succeed.
  eb->magic = EDIT_BUFFER_MAGIC;
  // The window number is copied now because eb can't be read once the editor is destroyed.
  int w = eb->window;
  eb->clipboard.assign(4, 'c');
  // release() gives up ownership before the call, so neither the smart pointer nor TearDown
  // destroys the editor a second time.
  EXPECT_EQ(editor_destroy(editor.release()), 0);
  EXPECT_STREQ(editor_last_error(), "");
  EXPECT_FALSE(window_is_open(w));
  eb = nullptr;
}

// With assertions on (Debug, the sanitizer build), the editing loop checks every invariant
// after every command and ends the program on a broken one, naming the key and the fault.
class EditBufferDeathTest : public EditBufferTest {};

TEST_F(EditBufferDeathTest, ABrokenInvariantAfterACommandEndsTheRunWithItsFault) {
#ifdef NDEBUG
  GTEST_SKIP() << "a build without assertions";
#else
  // In this style the child process runs the test again from its start, so the text and the sound
  // run before the death check are repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  load_text(eb, "abc\ndef");
  run_keys({KEY_END});  // sound: nothing happens
  eb->cursor_line = 5;  // a count the text does not bear out
  EXPECT_DEATH(run_keys({KEY_END}),
               "EditBuffer invariant broken after key 335: cursor_line 5, text says 0");
#endif
}

}  // namespace
