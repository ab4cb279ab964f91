// A paste that the terminal marked (bracketed paste): the pasted text is taken whole and goes
// in at the cursor in one move, one re-wrap and one redraw, which makes it one undo step and
// far faster than typing it key by key. Line ends come as Enter and become hard line ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/edit_buffer.h"

// After KEY_PASTE_BEGIN: reads the pasted keys up to KEY_PASTE_END and inserts them.
void editor_bracketed_paste(EditBuffer* eb);

// Inserts the bytes as typed text at the cursor (a line end is 13 or 10, Tab four blanks, a
// reserved byte "?"), re-wraps, redraws and leaves the cursor after them. What does not fit is
// counted in the buffer-full message. Answers the number of characters that did not fit.
long paste_text(EditBuffer* eb, const uint8_t* bytes, size_t n);
