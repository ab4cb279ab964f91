// The editing loop: reads keys until Esc, hands each to the commands, offers what they leave to
// the unhandled-key hook and types the rest. The editor screen fills the two hook slots while
// it runs the loop and empties them afterwards; other callers leave them empty.
#pragma once
#include "editor/edit_buffer.h"

// A hook answers non-zero when it dealt with the key (or, before the read, wants the loop to
// start over); the loop then reads the next key.
using EditorHook = int (*)(EditBuffer* eb);
extern EditorHook before_key_hook;     // called before every key is read
extern EditorHook unhandled_key_hook;  // offered every key the loop does not handle

// Runs until eb->quit becomes 1. The window of eb must be open and visible.
void editor_run(EditBuffer* eb);
