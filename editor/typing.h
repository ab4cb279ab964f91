// Typing a character at the cursor: re-wrapping a full line first, then inserting (or, in the
// editor's Overwrite mode, replacing the character under the cursor), then redrawing as
// little as the change needs.
#pragma once
#include "editor/edit_buffer.h"

// Types the low 8 bits of eb->key as Insert mode does (13 becomes a line end) and redraws.
// 0, or EDIT_BUFFER_FULL after the buffer-full message (the text is unchanged).
int edit_buffer_type_char(EditBuffer* eb);

// The editor loop's typing of eb->key: Insert or Overwrite, as insert_mode says.
void editor_type_key(EditBuffer* eb);

// NUL, the end-of-text byte and the soft line end are never typed: the first means nothing in
// a program, the second would hide the rest of the text, the third is made only by wrapping.
bool typeable_char(uint8_t ch);

// "Edit buffer is full." in a message box, for every caller that met a full text.
void buffer_full_message();
