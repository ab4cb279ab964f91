// The cell screen and the hardware cursor.
#include "platform/textui/screen.h"

namespace {
// The one screen's video memory and hardware cursor.
Cell cells[SCREEN_CELLS];
int cursor_row = 0, cursor_col = 0, cursor_shape = 1;
}  // namespace

ColourNames colour;
VideoSettings video;

Cell* video_memory() { return cells; }

// Positions are stored unchecked; the terminal backend hides a cursor that lies off the screen.
void screen_set_cursor(int row, int col) {
  cursor_row = row;
  cursor_col = col;
}

void screen_cursor(int* row, int* col) {
  if (row) *row = cursor_row;
  if (col) *col = cursor_col;
}

void screen_set_cursor_shape(int shape) { cursor_shape = shape; }
int screen_cursor_shape() { return cursor_shape; }
