// The editing loop and its commands, driven by scripted keys: Enter, Tab, Backspace, Del,
// Ctrl-D, the word and view keys, the mode keys, the hooks, typing in both modes, and how
// much of the window each command redraws.
#include "editor/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/notes.h"
#include "editor/typing.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/status_line.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"
#include "tests/support/screen_probe.h"

namespace {

// Adds the check that most key tests make after a run: where the cursor ended, and that the buffer
// is still consistent.
class CommandTest : public EditorTest {
 protected:
  // Passes true to edit_buffer_fault, where expect_sound passes false. All three checks are
  // EXPECTs labelled with `what`, so a failing table row is named and the rows after it still run.
  void expect_at(int line, int column, const char* what) {
    EXPECT_EQ(eb->cursor_line, line) << what;
    EXPECT_EQ(eb->cursor_column, column) << what;
    EXPECT_EQ(edit_buffer_fault(eb, true), "") << what;
  }
};

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + (i + 1 < n ? "\n" : "");
  return s;
}

// One row of a key table: the text and cursor to start from, the mode, a single key, then the text
// and cursor expected. Both texts use the notation of load_text and text_of, in which '~' and '`'
// stand for the two line ends made by wrapping.
struct KeyCase {
  const char* name;
  std::string text;
  int line, column;
  bool insert;
  int key;
  std::string after;
  int cursor_line, cursor_column;
};

class KeyCaseTest : public CommandTest {
 protected:
  // Loads the text afresh for every row, so no row depends on the one before. The mode is set by
  // hand each time because load_text does not touch it.
  void run_cases(const KeyCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const KeyCase& c = cases[i];
      load_text(eb, c.text);
      move_to(eb, c.line, c.column);
      eb->insert_mode = c.insert;
      run_keys({c.key});
      EXPECT_EQ(text_of(eb), c.after) << c.name;
      expect_at(c.cursor_line, c.cursor_column, c.name);
    }
  }
};

// Enter in Overwrite mode only moves, and stays put when the next line is the last one and empty.
// Overwrite Tab walks right four times and counts a line end as a step: in "ab\ncd" from (0,0) it
// passes columns 1 and 2, then (1,0), and stops at (1,1).
TEST_F(KeyCaseTest, EnterTabAndBackspace) {
  const KeyCase cases[] = {
      {"Enter, Insert: a line end", "abc\ndef", 0, 1, true, KEY_ENTER, "a\nbc\ndef", 1, 0},
      {"Enter, Overwrite: to the next line", "abc\ndef", 0, 1, false, KEY_ENTER, "abc\ndef", 1, 0},
      {"Enter, Overwrite, last line", "abc\ndef", 1, 1, false, KEY_ENTER, "abc\ndef", 1, 1},
      {"Enter, Overwrite, before an empty last line", "abc\n", 0, 1, false, KEY_ENTER, "abc\n", 0,
       1},
      {"Tab, Insert: four blanks", "ab", 0, 1, true, KEY_TAB, "a    b", 0, 5},
      {"Tab, Overwrite: four steps across a line end", "ab\ncd", 0, 0, false, KEY_TAB, "ab\ncd", 1,
       1},
      {"Backspace joins onto three characters", "abc\ndef", 1, 0, true, KEY_BACKSPACE, "abc def", 0,
       3},
      {"Backspace after an empty line removes it", "abc\n\ndef", 2, 0, true, KEY_BACKSPACE,
       "abc\ndef", 1, 0},
      {"Backspace at the start of the text", "abc", 0, 0, true, KEY_BACKSPACE, "abc", 0, 0},
      {"Backspace inside a line", "abc", 0, 2, true, KEY_BACKSPACE, "ac", 0, 1},
      {"Del on the end of the text", "abc", 0, 3, true, KEY_DEL, "abc", 0, 3},
      {"Ctrl-D inside", "a\nbb\nc", 1, 1, true, KEY_CTRL_D, "a\nc", 1, 0},
      {"Ctrl-D, last line without a line end", "a\nbb", 1, 1, true, KEY_CTRL_D, "a\n", 1, 0},
      {"Ctrl-D, empty last line", "a\n", 1, 0, true, KEY_CTRL_D, "a\n", 1, 0},
      {"Ctrl-D, the only line", "abc", 0, 2, true, KEY_CTRL_D, "", 0, 0},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // None of these keys may open a message box, not even those with nothing to delete or nowhere to
  // go.
  EXPECT_EQ(messages, 0);
}

// Word left does not stop on the first letter of a word when it starts inside it: from column 5 of
// "abc def" it goes to the blank at 3, but from column 4 to 0. Word right from the last word stops
// on the line end at column 7 and does not enter the next line.
TEST_F(KeyCaseTest, WordLeftAndRightStayInTheLine) {
  const KeyCase cases[] = {
      {"left from column 5", "abc def", 0, 5, true, KEY_CTRL_LEFT, "abc def", 0, 3},
      {"left from column 4", "abc def", 0, 4, true, KEY_CTRL_LEFT, "abc def", 0, 0},
      {"left at column 0", "x\nabc def", 1, 0, true, KEY_CTRL_LEFT, "x\nabc def", 1, 0},
      {"left over several blanks", "ab   cd", 0, 5, true, KEY_CTRL_LEFT, "ab   cd", 0, 0},
      {"right from column 0", "abc def", 0, 0, true, KEY_CTRL_RIGHT, "abc def", 0, 4},
      {"right from the last word", "abc def\nx", 0, 4, true, KEY_CTRL_RIGHT, "abc def\nx", 0, 7},
      {"right over several blanks", "ab   cd", 0, 0, true, KEY_CTRL_RIGHT, "ab   cd", 0, 5},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

// Overwrite replaces a character but never a line end: typing 'X' at the end of "ab" inserts it,
// so the lines stay apart. A line feed typed over 'b' in "abcd" takes its place and gives "a\ncd".
TEST_F(KeyCaseTest, TypingInOverwriteModeAndCharactersNeverTyped) {
  const KeyCase cases[] = {
      {"over a character", "abcd", 0, 1, false, 'X', "aXcd", 0, 2},
      {"at a line end it inserts", "ab\ncd", 0, 2, false, 'X', "abX\ncd", 0, 3},
      {"a line feed over a character starts a line", "abcd", 0, 1, false, 10, "a\ncd", 1, 0},
      // Extended keys that nothing binds do nothing: their low byte is no character.
      {"Alt-C outside marking", "ab", 0, 2, true, KEY_ALT_C, "ab", 0, 2},
      {"Alt-X outside marking", "ab", 0, 2, true, KEY_ALT_X, "ab", 0, 2},
      {"F11", "ab", 0, 1, true, KEY_F11, "ab", 0, 1},
      {"F12", "ab", 0, 1, true, KEY_F12, "ab", 0, 1},
      {"Shift-Tab", "ab", 0, 1, true, KEY_SHIFT_TAB, "ab", 0, 1},
      {"Alt-A", "ab", 0, 1, true, KEY_ALT_A, "ab", 0, 1},
      {"Alt-Down (low byte 0xA0)", "ab", 0, 1, true, KEY_ALT_DOWN, "ab", 0, 1},
      {"a key whose low byte is 0", "ab", 0, 1, true, 256, "ab", 0, 1},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

// A control character that no command takes goes into the text as the key says, and the status
// line says what was typed (Ctrl-S and Ctrl-X save and leave in other editors); other keys and
// a line end leave no note.
TEST_F(KeyCaseTest, AControlCharacterIsTypedWithANoteSayingSo) {
  const struct {
    int key;
    bool insert;
    const char* note;  // "" none
  } cases[] = {
      {0x13, true, " Ctrl-S typed a control character 0x13 into the text; Alt-U takes it back."},
      {0x18, false, " Ctrl-X typed a control character 0x18 into the text; Alt-U takes it back."},
      {0x0F, true, " Ctrl-O typed a control character 0x0F into the text; Alt-U takes it back."},
      {0x11, true, " Ctrl-Q typed a control character 0x11 into the text; Alt-U takes it back."},
      {0x1C, true, " Ctrl-\\ typed a control character 0x1C into the text; Alt-U takes it back."},
      {'a', true, ""},
      {HARD_LINE_END, true, ""},
  };
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    load_text(eb, "ab");
    move_to(eb, 0, 1);
    eb->insert_mode = c.insert ? 1 : 0;
    show_status("before");
    eb->key = c.key;
    editor_type_key(eb);
    std::string expected = std::string("a") + char(c.key) + (c.insert ? "b" : "");
    if (c.key == HARD_LINE_END) expected = "a\nb";
    EXPECT_EQ(text_of(eb), expected);
    EXPECT_EQ(editor_note_shown(), *c.note != 0);
    EXPECT_EQ(screen_row(24), *c.note ? c.note : "before");
    editor_note_done();
  }
  close_window(status_window);
  status_window = -1;
}

// A character whose byte the text reserves is refused with the bell and a note that names it;
// the text is unchanged. "\xA0" is a typed a-acute, "\x8A" an e-grave in code page 437.
TEST_F(KeyCaseTest, ReservedCharactersAreRefusedWithTheBellAndANote) {
  for (int ch : {0xA0, 0x8A, 0x1A, 0x00}) {
    load_text(eb, "ab");
    move_to(eb, 0, 1);
    // The bell counter runs on across the loop, so only the difference from this starting value
    // says anything.
    const int bells = display_beep_count();
    bool noted = false;
    // Calls the typing step directly with the key already in the buffer, so the note can be looked
    // at before any further key is read.
    eb->key = ch;
    editor_type_key(eb);
    // Must be read before editor_note_done(), which puts the note away.
    noted = editor_note_shown();
    editor_note_done();
    EXPECT_EQ(text_of(eb), "ab") << ch;
    EXPECT_EQ(display_beep_count(), bells + 1) << ch;
    EXPECT_TRUE(noted) << ch;
    ASSERT_NE(reserved_char_note(uint8_t(ch)), nullptr);
  }
  // The two notes name their character differently: the one for 0xA0 spells out the hex code, the
  // one for 0x8A contains the character itself. An ordinary letter has no note.
  EXPECT_NE(std::string(reserved_char_note(0xA0)).find("0xA0"), std::string::npos);
  EXPECT_NE(std::string(reserved_char_note(0x8A)).find("\x8A"), std::string::npos);
  EXPECT_EQ(reserved_char_note('a'), nullptr);
  // Typed through the editor loop as well.
  load_text(eb, "ab");
  const int bells = display_beep_count();
  // The refused byte leaves no gap and does not move the cursor, so 'x' goes in front of "ab" at
  // the start of the text.
  run_keys({0xA0, 'x'});
  EXPECT_EQ(text_of(eb), "xab");
  EXPECT_EQ(display_beep_count(), bells + 1);
}

// A byte the terminal's character set cannot decode (a Latin-1 e-acute, 0xE9, on a terminal the
// locale calls UTF-8) is refused the same way, with a note that names the byte and the set.
TEST_F(KeyCaseTest, UndecodableBytesAreRefusedWithTheBellAndANote) {
  load_text(eb, "ab");
  const int bells = display_beep_count();
  run_keys({KEY_UNDECODABLE + 0xE9, 'x'});
  EXPECT_EQ(text_of(eb), "xab");
  EXPECT_EQ(display_beep_count(), bells + 1);
  status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
  set_message_window(status_window, 0, 0);
  note_undecodable_byte(KEY_UNDECODABLE + 0xE9);
  EXPECT_TRUE(editor_note_shown());
  EXPECT_EQ(screen_row(24), " The byte 0xE9 cannot be typed: it is no character in UTF-8.");
  editor_note_done();
  close_window(status_window);
  status_window = -1;
}

TEST_F(CommandTest, BackspaceOnTheFirstRowBringsThePreviousLineIntoView) {
  load_text(eb, numbered_lines(40));
  const int line_10 = int(text_of(eb).find("line 10"));
  place_cursor_at(eb, line_10, line_10);  // line 10 on the first row, the cursor on it
  ASSERT_EQ(eb->cursor_row, 0);
  redraw_window(eb);
  run_keys({KEY_BACKSPACE});
  EXPECT_NE(text_of(eb).find("line 9 line 10\n"), std::string::npos);
  expect_at(9, 6, "after the join");
  EXPECT_EQ(eb->cursor_row, 0);
  EXPECT_EQ(area_row(eb, 0), "line 9 line 10");
  EXPECT_EQ(area_row(eb, 1), "line 11");
  EXPECT_EQ(screen_fault(eb), "");
}

TEST_F(CommandTest, ViewKeysAtTheStartAndTheEndOfTheText) {
  load_text(eb, numbered_lines(60));
  redraw_window(eb);
  struct Step {
    const char* name;
    int key;
    int top_line, cursor_line;
  } steps[] = {
      {"PgUp at the start", KEY_PGUP, 0, 0},
      {"Ctrl-W at the start", KEY_CTRL_W, 0, 0},
      {"Ctrl-Home at the start", KEY_CTRL_HOME, 0, 0},
      {"PgDn", KEY_PGDN, 20, 20},
      {"PgDn again", KEY_PGDN, 40, 40},
      {"PgDn: the last line reaches row 0", KEY_PGDN, 59, 59},
      {"PgDn with the last line on row 0", KEY_PGDN, 59, 59},
      {"Ctrl-Z with the last line on row 0", KEY_CTRL_Z, 59, 59},
      {"PgUp", KEY_PGUP, 39, 39},
      {"Ctrl-PgUp", KEY_CTRL_PGUP, 0, 0},
      {"Ctrl-End", KEY_CTRL_END, 0, 20},
      {"Ctrl-End on the last row", KEY_CTRL_END, 0, 20},
      {"Ctrl-Home", KEY_CTRL_HOME, 0, 0},
      {"Ctrl-Z: the cursor stays on the first row", KEY_CTRL_Z, 1, 1},
      {"Ctrl-W", KEY_CTRL_W, 0, 1},
      {"Ctrl-PgDn", KEY_CTRL_PGDN, 39, 59},
      {"Ctrl-PgDn at the end", KEY_CTRL_PGDN, 39, 59},
      {"Down on the last line", KEY_DOWN, 39, 59},
      {"End then Right at the end", KEY_END, 39, 59},
      {"Right at the end of the text", KEY_RIGHT, 39, 59},
  };
  for (const Step& s : steps) {
    run_keys({s.key});
    int top_line = 0;
    for (const uint8_t* p = eb->text(); p < eb->top(); p++)
      if (*p == '\n') top_line++;
    EXPECT_EQ(top_line, s.top_line) << s.name;
    EXPECT_EQ(eb->cursor_line, s.cursor_line) << s.name;
    EXPECT_EQ(edit_buffer_fault(eb, true), "") << s.name;
    EXPECT_EQ(screen_fault(eb), "") << s.name;
  }
  EXPECT_EQ(eb->cursor_column, 7);  // on the end-of-text byte after "line 59"
}

TEST_F(CommandTest, ModeKeysAndInertKeys) {
  load_text(eb, "one\ntwo");
  redraw_window(eb);
  eb->insert_mode = 1;
  run_keys({KEY_INS});
  EXPECT_EQ(eb->insert_mode, 0);
  run_keys({KEY_INS});
  EXPECT_EQ(eb->insert_mode, 1);
  Cell before[SCREEN_CELLS];
  // Keeps a copy of the whole screen, so that F7, F9 and F10 are shown to change no cell anywhere,
  // not just no text.
  std::memcpy(before, video_memory(), sizeof before);
  run_keys({KEY_F7, KEY_F9, KEY_F10});
  EXPECT_EQ(text_of(eb), "one\ntwo");
  EXPECT_EQ(std::memcmp(before, video_memory(), sizeof before), 0);
  run_keys({KEY_F8});
  EXPECT_EQ(eb->show_marks, 1);
  // Text row 0 is screen row 3, and column 3 is just after "one". The cell is therefore that
  // line's end, visible as a mark after the first F8 and blank again after the second.
  EXPECT_EQ(char_at(3, 3), 0x14);
  run_keys({KEY_F8});
  EXPECT_EQ(eb->show_marks, 0);
  EXPECT_EQ(char_at(3, 3), ' ');
  // Alt-M and Alt-S are taken even while search and marking are not linked in.
  run_keys({KEY_ALT_M, KEY_ALT_S});
  EXPECT_EQ(text_of(eb), "one\ntwo");
}

TEST_F(CommandTest, EscEndsAtOnceAndTheNextRunResumes) {
  // Types straight into the keyboard queue, because run_keys adds an Esc of its own and expects
  // its whole script to be used up.
  keyboard_type('a');
  keyboard_type('b');
  keyboard_type(KEY_ESC);
  keyboard_type('c');
  keyboard_type(KEY_ESC);
  eb->insert_mode = 1;
  editor_run(eb);
  EXPECT_EQ(text_of(eb), "ab");
  // The first Esc leaves 'c' and the second Esc unread. The next run takes them and goes on after
  // "ab".
  EXPECT_EQ(keyboard_typed_pending(), 2u);
  editor_run(eb);
  EXPECT_EQ(text_of(eb), "abc");
  expect_at(0, 3, "resumed");
}

// Kept outside the fixture because the hooks are plain functions that receive nothing but the
// buffer.
int before_calls = 0, offered = 0, last_offered = 0;
// Returning 0 lets the key go on to its command.
int count_before(EditBuffer*) {
  before_calls++;
  return 0;
}
// Returning 1 claims F2, and 0 hands the key back, which is how 'q' still gets typed.
int take_f2(EditBuffer* e) {
  offered++;
  last_offered = e->key;
  return e->key == KEY_F2 ? 1 : 0;
}

TEST_F(CommandTest, HooksSeeEveryKeyAndTheKeysNobodyHandles) {
  // The counters outlive a test, so they start from zero here.
  before_calls = offered = last_offered = 0;
  before_key_hook = count_before;
  unhandled_key_hook = take_f2;
  eb->insert_mode = 1;
  run_keys({KEY_F2, KEY_F7, KEY_LEFT, KEY_F3, 'q'});
  EXPECT_EQ(before_calls, 6);  // five keys and the Esc
  EXPECT_EQ(offered, 3);       // F2, F3 and q; F7, Left and Esc are commands
  EXPECT_EQ(last_offered, 'q');
  EXPECT_EQ(text_of(eb), "q");  // F3 was refused and, bound to nothing, did nothing
  before_key_hook = nullptr;
  unhandled_key_hook = nullptr;
}

TEST_F(CommandTest, ANewBufferIsReWrappedOnceByTheFirstRun) {
  load_text(eb, std::string(100, 'r'));
  eb->reformat = 1;
  // editor_run is called directly because run_keys clears `reformat` first. load_text stores the
  // 100 letters unbroken, so the break after the 79th can only come from this run.
  keyboard_type(KEY_ESC);
  editor_run(eb);
  EXPECT_EQ(eb->reformat, 0);
  EXPECT_EQ(text_of(eb), std::string(79, 'r') + "`" + std::string(21, 'r'));
  EXPECT_EQ(area_row(eb, 1), std::string(21, 'r'));
}

// Each command redraws as much as it changed. A marker written into the cell area shows which
// rows were left alone.
TEST_F(CommandTest, RedrawsAreNoWiderThanTheChange) {
  // The two flags tell whether the markers in rows 0 and 10 should survive the key.
  struct Case {
    const char* name;
    bool insert;
    int line, column;
    int key;
    bool marker_above_kept;  // row 0 (the cursor is on row 2)
    bool marker_below_kept;  // row 10
  } cases[] = {
      {"Overwrite inside a line: one cell", false, 2, 1, 'X', true, true},
      {"Insert inside a line: one row", true, 2, 1, 'X', true, true},
      {"Del inside a line: one row", true, 2, 1, KEY_DEL, true, true},
      {"Del of a line end: from the cursor down", true, 2, 6, KEY_DEL, true, false},
      {"a typed line end: the whole window", true, 2, 1, KEY_ENTER, false, false},
      {"Left without scrolling: nothing", true, 2, 1, KEY_LEFT, true, true},
  };
  for (const Case& c : cases) {
    load_text(eb, numbered_lines(30));
    redraw_window(eb);
    move_to(eb, c.line, c.column);
    eb->insert_mode = c.insert;
    Cell* cells = eb->window_area.cells;
    // Column 70 lies far beyond the short lines, so any redraw of the row blanks the marker. It is
    // written only to the window's cells, and the text knows nothing of it.
    cells[0 * 80 + 70].ch = '#';
    cells[10 * 80 + 70].ch = '#';
    run_keys({c.key});
    EXPECT_EQ(cells[0 * 80 + 70].ch == '#', c.marker_above_kept) << c.name;
    EXPECT_EQ(cells[10 * 80 + 70].ch == '#', c.marker_below_kept) << c.name;
    // Apart from the markers, the window shows the text.
    if (cells[70].ch == '#') cells[70].ch = ' ';
    if (cells[870].ch == '#') cells[870].ch = ' ';
    // Row 2 starts with 'l' in every case: the keys act at column 1 or later, and even Enter
    // leaves the 'l' behind on its line.
    EXPECT_EQ(area_row(eb, 2).substr(0, 1), "l") << c.name;
    // The window starts at screen row 3, so its row 2 is screen row 5. This checks that the change
    // reached the screen as well as the cell area.
    EXPECT_EQ(screen_row(5).substr(0, 4), area_row(eb, 2).substr(0, 4)) << c.name;
  }
}

TEST_F(CommandTest, AFullBufferRefusesTypingWithTheMessage) {
  make(32);
  load_text(eb, "0123456789\n0123456789\n01234567");  // 30 bytes: capacity - 2
  move_to(eb, 1, 4);
  // The message box takes its key from the push-back queue first, so Tab's blanks answer it.
  for (int key : {int('x'), int(KEY_ENTER), int(KEY_TAB)}) {
    // Counted anew for each key, so one refusal cannot hide the lack of another.
    messages = 0;
    eb->insert_mode = 1;
    run_keys({key});
    // A box answered from the push-back queue never asks feed_key for a key, and feed_key does the
    // counting. So no count is expected for Tab, only unchanged text.
    if (key != KEY_TAB) {
      EXPECT_EQ(messages, 1) << key;
    }
    EXPECT_EQ(text_of(eb), "0123456789\n0123456789\n01234567") << key;
    expect_at(1, 4, "after the refused key");
  }
  eb->insert_mode = 0;
  messages = 0;
  run_keys({'x'});  // Overwrite over a character needs no room
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(text_of(eb), "0123456789\n0123x56789\n01234567");
}

TEST_F(CommandTest, PasteInsertsTheClipboardAtTheCursor) {
  load_text(eb, "ab");
  move_to(eb, 0, 1);
  run_keys({KEY_ALT_P});  // no clipboard: nothing
  EXPECT_EQ(text_of(eb), "ab");
  eb->clipboard = {'x', '\n', 'y'};
  run_keys({KEY_ALT_P, KEY_ALT_P});
  EXPECT_EQ(text_of(eb), "ax\nyx\nyb");
  expect_at(0, 1, "on the first pasted byte");
  EXPECT_EQ(area_row(eb, 1), "yx");
  make(16);
  load_text(eb, "012345678901");  // 12 + 4 would pass capacity - 2
  eb->clipboard = {'w', 'x', 'y', 'z'};
  messages = 0;
  run_keys({KEY_ALT_P});
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(text_of(eb), "012345678901");
}

}  // namespace
