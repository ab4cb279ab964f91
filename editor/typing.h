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

// The reserved bytes are never typed: NUL means nothing in a program, the end-of-text byte
// would hide the rest of the text, and the two breaks of wrapping are made only by wrapping.
// Typing one rings the bell and says why on the status line.
bool typeable_char(uint8_t ch);

// "Edit buffer is full." in a message box, for every caller that met a full text.
void buffer_full_message();
// The same, and on the status line the number of characters that did not fit.
void buffer_full_count_message(long lost);
// Typing met a full text: the keys of the same burst (a paste, a held key, Tab's blanks) are
// taken and counted while they keep coming, then one message says how many characters did not
// fit (`lost` of them before the burst was drained) and stays until a key after the burst.
void buffer_full_burst(EditBuffer* eb, long lost);
