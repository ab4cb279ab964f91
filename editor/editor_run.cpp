// editor_run: a new EditBuffer is re-wrapped once to the window's width before the first key.
// Around every key the undo history closes or continues its step, the status-line note of the
// key before goes, and the cursor takes the shape of the mode: an underline in Insert, a block
// in Overwrite (what covers the editor meanwhile may set its own; it is set again each key).
// With assertions on, every invariant of the EditBuffer is checked after every command.
#include "editor/editor_run.h"

#include "editor/commands.h"
#include "editor/draw.h"
#include "editor/edit_buffer_check.h"
#include "editor/notes.h"
#include "editor/typing.h"
#include "editor/undo.h"
#include "editor/wrap.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"

EditorHook before_key_hook = nullptr;
EditorHook unhandled_key_hook = nullptr;

namespace {

constexpr int CURSOR_UNDERLINE = 1, CURSOR_BLOCK = 2;

// Which run of one undo step the key continues, if any.
UndoRun run_of(const EditBuffer* eb, int key) {
  if (key == KEY_BACKSPACE) return UNDO_RUN_BACKSPACE;
  if (key == KEY_DEL) return UNDO_RUN_DEL;
  if (key == eb->keys[KEYS_TAB]) return eb->insert_mode ? UNDO_RUN_TYPING : UNDO_RUN_NONE;
  if (key == KEY_ENTER) return eb->insert_mode ? UNDO_RUN_TYPING : UNDO_RUN_NONE;
  if (key >= 0 && key < 256 && editor_key_entry(eb, key) < 0) return UNDO_RUN_TYPING;
  return UNDO_RUN_NONE;
}

void handle_key(EditBuffer* eb) {
  if (editor_dispatch(eb)) return;
  if (unhandled_key_hook && unhandled_key_hook(eb) != 0) return;
  if (is_undecodable_key(eb->key)) {
    note_undecodable_byte(eb->key);
    return;
  }
  // An extended key that nothing binds means nothing here; its low byte is no character.
  if (eb->key >= 256 || eb->key < 0) return;
  editor_type_key(eb);
  place_window_cursor(eb);
}

}  // namespace

void editor_run(EditBuffer* eb) {
  eb->quit = 0;
  const int outer_shape = screen_cursor_shape();
  edit_buffer_mark_step(eb);  // what changed while the editor was away is a step of its own
  if (eb->reformat == 1) {
    eb->reformat = 0;
    rewrap_all(eb);
    redraw_window(eb);
    edit_buffer_forget_steps(eb);  // a new EditBuffer: its text as wrapped is where undo stops
  }
  const bool outer_marks = keyboard_want_paste_marks(true);
  place_window_cursor(eb);
  note_replaced_bytes(eb);
  while (eb->quit != 1) {
    screen_set_cursor_shape(eb->insert_mode ? CURSOR_UNDERLINE : CURSOR_BLOCK);
    if (before_key_hook && before_key_hook(eb) != 0) continue;
    eb->key = read_key();
    editor_note_done();
    const UndoRun run = run_of(eb, eb->key);
    undo_before_key(eb, run);
    const bool line_end = eb->key == KEY_ENTER;
    handle_key(eb);
    // A typed line end closes the run: each line is a step of its own.
    undo_after_key(eb, line_end ? UNDO_RUN_NONE : run);
    note_replaced_bytes(eb);  // text that an action below brought in
    edit_buffer_assert(eb);
  }
  edit_buffer_mark_step(eb);
  keyboard_want_paste_marks(outer_marks);
  screen_set_cursor_shape(outer_shape);
}
