// Soft wrapping: lines are broken at soft line ends (0x8A, in place of a blank) so that they fit
// the line width W, and joined again (the soft line end turning back into a blank) when they
// have room. A line with no blank to break at gets a break for the screen only (0xA0), which
// joining removes, so the words stay as they were typed.
//
// The cursor's line is wrapped as typing needs it: a line of W - 1 bytes is full, since the
// next character would not fit. The lines after it, and every line in rewrap_all, are only
// broken when they do not fit (W bytes or more), so re-wrapping text that already fits leaves
// it as it is.
#pragma once
#include "editor/edit_buffer.h"

// Breaks or joins the cursor's line. Answers the column the cursor belongs at (on the next line
// when `moved` was set to 1), or -1 when the line needed nothing (`moved` untouched).
int wrap_line(EditBuffer* eb, int* moved);

// Re-wraps from the cursor's line to the next hard line end and puts the cursor back on its
// character; answers 1 when that character moved to the next line.
int rewrap_paragraph(EditBuffer* eb);

// Re-wraps every line; the cursor keeps its offset (clamped to the text).
void rewrap_all(EditBuffer* eb);

// After `count` bytes were inserted at the cursor: re-wraps from the cursor's line through the
// paragraph where the inserted bytes end, and puts the cursor right after them.
void rewrap_inserted(EditBuffer* eb, int count);
