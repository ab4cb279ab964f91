// The editor's commands: the movement keys of the key table with the redraw each needs, and
// the dispatch of every command key in its fixed order. A key that no command takes is left
// to the caller, which offers it to the unhandled-key hook and then types it.
#pragma once
#include "editor/edit_buffer.h"

// Movement keys (cursor, word, scrolling, page, text and window ends) carried out with their
// redraw; false when `key` is not one of them. Block marking uses these too.
bool editor_movement_key(EditBuffer* eb, int key);

// Dispatches eb->key; true when a command took it. Enter in Insert mode becomes 10 and is left
// for typing; Backspace turns into Del.
bool editor_dispatch(EditBuffer* eb);

// Alt-P: inserts the clipboard at the cursor (buffer-full message when it does not fit).
void editor_paste(EditBuffer* eb);

// Alt-U and Alt-R: undo or redo one step and show the text there (a note when there is none).
void editor_undo_key(EditBuffer* eb, bool undo);

// The key table entry of a key, or -1. Entry 29 (code 0) is no command.
int editor_key_entry(const EditBuffer* eb, int key);

// Search (Alt-S), replace, go to line, block marking (Alt-M) and verify (the link's) live in
// their own units and are reached through these slots; while a slot is empty its key is taken
// and does nothing.
using EditorCommand = int (*)(EditBuffer* eb);
extern EditorCommand mark_block_command;
extern EditorCommand search_command;
extern EditorCommand search_next_command;  // Alt-N
extern EditorCommand replace_command;      // Alt-F
extern EditorCommand go_to_line_command;   // Alt-G
extern EditorCommand verify_command;       // Alt-V, the controller's program against the text
