// Drawing the text into the editor window's cell area, then having the toolkit copy the rows
// that changed to the screen. Only character bytes are written: the colour bytes belong to
// block marking. A line end takes one cell (a mark when show_marks is 1, else a blank) and
// the rest of its row is blanked; a line longer than a row runs on into the next row.
#pragma once
#include <cstdint>

#include "editor/edit_buffer.h"

constexpr uint8_t HARD_LINE_END_MARK = 0x14;  // the paragraph sign
constexpr uint8_t SOFT_LINE_END_MARK = 0x1D;  // the left-right arrow

void redraw_window(EditBuffer* eb);  // every row (after letting the view follow the cursor)
void redraw_line(EditBuffer* eb);    // the cursor's line
void redraw_below(EditBuffer* eb);   // from the cursor's line to the last row

// Writes one character at a cell in the window's normal colour and puts the window's cursor
// one column on (typing over a character in Overwrite mode).
void write_char_at(EditBuffer* eb, int row, int col, uint8_t ch);

// Puts the window's cursor at (cursor_row, cursor_column); the visible part of a wide cell
// area follows it sideways.
void place_window_cursor(EditBuffer* eb);
