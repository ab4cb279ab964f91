// Alt-F: replace. The pop-up of the search asks for the text (the search text is offered, and
// Tab switches its case rule as in the search) and then for what replaces it (offered again at
// the next Alt-F). From the cursor forward, each match is shown highlighted and the status
// line asks: Y replaces it, N leaves it, A replaces it and every match after it without
// asking, Esc stops. Each Y is an undo step of its own, and all that A replaces is one.
// A replacement that would not fit in the text stops the replacing with the buffer-full
// message, once; what was replaced before it stays.
#pragma once
#include "editor/edit_buffer.h"

constexpr int REPLACE_TEXT_SIZE = 80;  // 79 characters and the terminating zero

// The number of matches replaced; -1 when the pop-up cannot be opened.
int replace_text(EditBuffer* eb);

// The remembered replacement, and a way to start the run afresh (tests).
const char* last_replacement();
void reset_replacement();
