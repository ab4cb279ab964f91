// Cursor steps over the text. Each step keeps cursor_offset, cursor_line, cursor_column and
// cursor_row in agreement; there is no remembered goal column, so a run of
// up or down steps ends in the smallest column met on the way.
#pragma once
#include <cstdint>

#include "editor/edit_buffer.h"

// One byte within a line, no checks (callers know they stay inside the line).
void step_right(EditBuffer* eb);
void step_left(EditBuffer* eb);

// Cross line ends; stop at the end-of-text byte and at offset 0. cursor_right answers true
// when the cursor is at offset capacity - 1, cursor_left when it is at offset 0.
bool cursor_right(EditBuffer* eb);
bool cursor_left(EditBuffer* eb);

int cursor_up(EditBuffer* eb);    // 0, or 1 on line 0
int cursor_down(EditBuffer* eb);  // 0, or 1 on the last line

void line_home(EditBuffer* eb);
void line_end(EditBuffer* eb);
int line_length(EditBuffer* eb);  // bytes of the cursor's line, its line end not counted

struct SavedPosition {
  uint16_t cursor_offset;
  uint16_t top_offset;
  int32_t cursor_row, cursor_line, cursor_column;
};
SavedPosition save_position(const EditBuffer* eb);
void restore_position(EditBuffer* eb, const SavedPosition& saved);

// Puts the cursor at a text offset (clamped to the text) and the view's first row at the start
// of the line holding top_offset, counting lines and columns afresh. Used after changes that
// move bytes in front of the cursor or the view.
void place_cursor_at(EditBuffer* eb, int offset, int top_offset);
