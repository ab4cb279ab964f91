// Alt-S: a forward search for a typed text, from the cursor towards the end of the text. The
// text searched for is kept for the whole run and offered again at the next Alt-S.
#pragma once
#include <cstdint>

#include "editor/edit_buffer.h"

constexpr int SEARCH_TEXT_SIZE = 80;  // 79 characters and the terminating zero

// 1 found (the cursor is on the match, at the window row it had), 0 not found (bell and
// entry 57 until a key, the cursor unchanged), -1 when the pop-up cannot be opened.
int search_text(EditBuffer* eb);

// Alt-N: the last search again, from just after the cursor (so from just after the match the
// last search found); as search_text when nothing was searched for yet.
int search_next(EditBuffer* eb);

// The offset of the first match at or after the cursor (or `offset`), or -1. Bytes compare
// exactly and soft line ends are ordinary bytes; a break for the screen only is skipped, since
// it stands for no byte. An empty pattern matches at the cursor unless the cursor is on the
// end-of-text byte.
int find_forward(const EditBuffer* eb, const char* pattern);
int find_forward_from(const EditBuffer* eb, int offset, const char* pattern);

// The remembered search text (without trailing blanks once a search was made), and a way to
// start the run afresh (tests).
const char* last_search_text();
void reset_search_text();
