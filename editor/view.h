// The view: which line of the text stands on the window's first row. One window row per text
// line; cursor_row counts from the view's first line and the view follows it.
#pragma once
#include "editor/edit_buffer.h"

int scroll_up(EditBuffer* eb);            // one more line above: 0, or 1 at the start of the text
int scroll_down(EditBuffer* eb);          // one line less above: 0, or 1 when it cannot go on
int keep_cursor_visible(EditBuffer* eb);  // 1 when the view moved (the window must be redrawn)
