// Undo and redo of every change to the text. Nothing has to announce its change: the history
// keeps a copy of the text as of the last step, and a step is whatever differs from that copy
// when the step is closed (the changed run of bytes, as it was and as it is, with the cursor
// before and after). So edits made by other parts (upload, Recall, Import, Clear) become
// steps too; they close a step before and after their change with edit_buffer_mark_step.
//
// The editor closes steps itself around every command; a run of typed characters, or of
// Backspaces, or of Dels, stays one open step until another kind of key comes. The history
// keeps the newest steps whose bytes fit within twice the text's capacity.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/edit_buffer.h"

// Makes what changed in the text since the last step one step of its own, so that the next
// change starts a new one. Call it before and after an operation that fills, replaces or
// empties the text; it costs a comparison of the text and does nothing when nothing changed.
void edit_buffer_mark_step(EditBuffer* eb);

// Undo the newest step (redo the newest undone one): the text as it was, the cursor at the
// change. 0, or 1 when there is nothing to undo (redo). Neither draws.
int edit_buffer_undo(EditBuffer* eb);
int edit_buffer_redo(EditBuffer* eb);

// Forgets every step; the text as it stands is where undoing stops.
void edit_buffer_forget_steps(EditBuffer* eb);

// Steps that can be undone and redone now (tests, and the editor's notes).
size_t edit_buffer_undo_count(const EditBuffer* eb);
size_t edit_buffer_redo_count(const EditBuffer* eb);
// Steps dropped from the old end to stay within the budget since the history began.
size_t edit_buffer_steps_dropped(const EditBuffer* eb);

// The editor's runs: keys of one kind in a row make one step.
enum UndoRun { UNDO_RUN_NONE = 0, UNDO_RUN_TYPING, UNDO_RUN_BACKSPACE, UNDO_RUN_DEL };
// Before a key of kind `run`: a different kind (or none) closes the open step.
void undo_before_key(EditBuffer* eb, UndoRun run);
// After the key: a run stays open, anything else is closed at once.
void undo_after_key(EditBuffer* eb, UndoRun run);

// The history of a new EditBuffer (edit_buffer_new gives every one its own); it ends with the
// object.
void undo_attach(EditBuffer* eb);
