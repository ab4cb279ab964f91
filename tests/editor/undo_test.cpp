// Undo and redo: random edits undone to the original byte for byte and redone to the edited
// text, the steps a user recognises, the cursor at the change, and changes made outside the
// editor (Recall, Clear) as steps of their own.
#include "editor/undo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_window.h"
#include "editor/notes.h"
#include "editor/wrap.h"
#include "platform/textui/keys.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/key_storm.h"

namespace {

std::string raw(const EditBuffer* eb) {
  return std::string(reinterpret_cast<const char*>(eb->text()), eb->length);
}

class UndoStormTest : public ::testing::Test {
 protected:
  void SetUp() override { storm_reset_toolkit(); }
};

// Random edits of every kind (typing, deleting, joins, Ctrl-D, cuts, pastes, replacing, Tab,
// Enter, both modes), then Alt-U until nothing is left: the original text; then Alt-R until nothing
// is left: the edited text. The storm checks every invariant after every key meanwhile.
TEST_F(UndoStormTest, UndoAllGivesTheOriginalAndRedoAllTheEditedText) {
  std::vector<int> choices;
  for (int k : storm_key_choices())
    if (k != KEY_ALT_S) choices.push_back(k);  // no search pop-up without its slot anyway
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string prefill;
  for (int i = 0; i < 60; i++) prefill += i % 5 == 0 ? "1D20000000\r\n" : "1A10 1V5 1G ";
  for (int round = 0; round < 12; round++) {
    const int width = round % 3 == 2 ? 160 : 80;
    const EditorPtr editor = storm_editor(16384, width, prefill, round % 2 ? "cut me\nout " : "");
    ASSERT_NE(editor, nullptr);
    EditBuffer* eb = editor.get();
    eb->reformat = 0;
    rewrap_all(eb);
    redraw_window(eb);
    edit_buffer_forget_steps(eb);
    eb->insert_mode = round % 4 == 3 ? 0 : 1;
    const std::string original = raw(eb);

    std::vector<int> keys;
    for (int i = 0; i < 400; i++) keys.push_back(choices[next() % choices.size()]);
    ASSERT_EQ(run_key_storm(eb, keys), "") << "round " << round;
    // A storm that ended on Alt-U left steps to redo: the edited text is the one with them.
    std::vector<int> pending(edit_buffer_redo_count(eb), KEY_ALT_R);
    ASSERT_EQ(run_key_storm(eb, pending), "") << "round " << round;
    const std::string edited = raw(eb);
    ASSERT_EQ(edit_buffer_steps_dropped(eb), 0u);
    ASSERT_GT(edit_buffer_undo_count(eb), 0u) << "round " << round;

    std::vector<int> undo(edit_buffer_undo_count(eb) + 2, KEY_ALT_U);
    ASSERT_EQ(run_key_storm(eb, undo), "") << "round " << round;
    EXPECT_EQ(raw(eb), original) << "round " << round;
    EXPECT_EQ(edit_buffer_undo_count(eb), 0u);

    std::vector<int> redo(edit_buffer_redo_count(eb) + 2, KEY_ALT_R);
    ASSERT_EQ(run_key_storm(eb, redo), "") << "round " << round;
    EXPECT_EQ(raw(eb), edited) << "round " << round;
  }
}

using UndoTest = EditorTest;

TEST_F(UndoTest, ARunOfTypingIsOneStepAndTheCursorGoesToTheChange) {
  load_text(eb, "first line\nsecond");
  edit_buffer_forget_steps(eb);
  move_to(eb, 1, 6);
  run_keys({' ', 'o', 'n', 'e', KEY_HOME, 'X', 'Y', KEY_ENTER, 'Z', KEY_BACKSPACE, KEY_BACKSPACE});
  EXPECT_EQ(text_of(eb), "first line\nXY second one");
  // Steps: " one"; "XY" and the line end that ends the run; "Z"; the two Backspaces.
  EXPECT_EQ(edit_buffer_undo_count(eb), 4u);
  run_keys({KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "first line\nXY\nZsecond one");
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 1) << "the cursor where the Backspaces began";
  run_keys({KEY_ALT_U, KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "first line\nsecond one");
  EXPECT_EQ(eb->cursor_line, 1);
  EXPECT_EQ(eb->cursor_column, 0) << "the cursor where the typing began";
  run_keys({KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "first line\nsecond");
  EXPECT_EQ(eb->cursor_column, 6);
  run_keys({KEY_ALT_U});  // nothing left
  EXPECT_EQ(text_of(eb), "first line\nsecond");
  run_keys({KEY_ALT_R, KEY_ALT_R});
  EXPECT_EQ(text_of(eb), "first line\nXY\nsecond one");
  EXPECT_EQ(eb->cursor_line, 2);
  EXPECT_EQ(eb->cursor_column, 0) << "the cursor after the redone change";
  // A new change after undoing drops what could have been redone.
  run_keys({'!'});
  EXPECT_EQ(edit_buffer_redo_count(eb), 0u);
  expect_sound("after undo and redo");
}

TEST_F(UndoTest, NothingToUndoLeavesANoteAndTheTextAlone) {
  load_text(eb, "abc");
  edit_buffer_forget_steps(eb);
  editor_undo_key(eb, true);
  EXPECT_TRUE(editor_note_shown());
  editor_note_done();
  EXPECT_FALSE(editor_note_shown());
  editor_undo_key(eb, false);
  EXPECT_TRUE(editor_note_shown());
  editor_note_done();
  EXPECT_EQ(text_of(eb), "abc");
  EXPECT_EQ(edit_buffer_undo(eb), 1);
  EXPECT_EQ(edit_buffer_redo(eb), 1);
}

// At least the last thousand steps are kept within the budget; the oldest go first.
TEST_F(UndoTest, AThousandStepsAreKept) {
  make(64512);
  edit_buffer_forget_steps(eb);
  std::vector<int> keys;
  for (int i = 0; i < 1000; i++) {
    keys.push_back('a' + i % 26);
    keys.push_back(KEY_LEFT);  // ends the run: each character is its own step
    keys.push_back(KEY_RIGHT);
  }
  for (int k : keys) run_keys({k});
  EXPECT_EQ(edit_buffer_undo_count(eb), 1000u);
  EXPECT_EQ(edit_buffer_steps_dropped(eb), 0u);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(edit_buffer_undo(eb), 0) << i;
  EXPECT_EQ(eb->length, 0);
  expect_sound("all undone");
}

TEST_F(UndoTest, TheOldestStepsGoWhenTheBudgetIsSpent) {
  make(256);  // a budget of 512 bytes
  edit_buffer_forget_steps(eb);
  for (int i = 0; i < 12; i++) {
    load_text(eb, std::string(100, char('a' + i)));  // each a change of 200 bytes
    edit_buffer_mark_step(eb);
  }
  EXPECT_EQ(edit_buffer_undo_count(eb), 2u);
  EXPECT_EQ(edit_buffer_steps_dropped(eb), 10u);
  EXPECT_EQ(edit_buffer_undo(eb), 0);
  EXPECT_EQ(text_of(eb), std::string(100, 'k'));
}

// Recall, Import, Clear and the uploads change the text from outside the editor loop; marking a
// step before and after makes each one step, undone in one.
TEST_F(UndoTest, AChangeMadeOutsideTheEditorIsOneStep) {
  load_text(eb, "typed text");
  edit_buffer_forget_steps(eb);
  run_keys({KEY_END, '!'});
  edit_buffer_mark_step(eb);
  edit_buffer_clear(eb);
  for (char c : std::string("1LIST\r1A10\r")) edit_buffer_append(eb, uint8_t(c));
  text_top(eb);
  edit_buffer_mark_step(eb);
  EXPECT_EQ(edit_buffer_undo_count(eb), 2u);
  run_keys({KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "typed text!");
  run_keys({KEY_ALT_R});
  EXPECT_EQ(text_of(eb), "1LIST\n1A10\n");
  EXPECT_EQ(eb->cursor_offset, 0);
  // Without the marks the editor makes the change a step of its own when it next runs.
  edit_buffer_clear(eb);
  run_keys({KEY_ALT_U});
  EXPECT_EQ(text_of(eb), "1LIST\n1A10\n");
}

}  // namespace
