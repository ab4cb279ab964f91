// Scrolling moves top_offset a line at a time and shifts cursor_row to match; keep_cursor_visible
// scrolls until the cursor's row is inside the window again.
#include "editor/view.h"

int scroll_up(EditBuffer* eb) {
  if (eb->top_offset == 0) return 1;
  const uint8_t* text = eb->text();
  int top = eb->top_offset - 1;  // onto the previous line's line end
  if (top == 0) {
    eb->top_offset = 0;
    eb->cursor_row++;
    return 1;
  }
  top--;
  while (!is_line_end(text[top]) && top > 0) top--;
  if (is_line_end(text[top])) top++;
  eb->top_offset = uint16_t(top);
  eb->cursor_row++;
  return 0;
}

int scroll_down(EditBuffer* eb) {
  const uint8_t* text = eb->text();
  int top = eb->top_offset;
  while (text[top] != END_OF_TEXT && !is_line_end(text[top])) top++;
  if (text[top] == END_OF_TEXT) return 1;
  top++;
  eb->top_offset = uint16_t(top);
  eb->cursor_row--;
  return text[top] == END_OF_TEXT ? 1 : 0;
}

int keep_cursor_visible(EditBuffer* eb) {
  const int rows = eb->window_area.rows;
  if (rows <= 0) return 0;  // no window to follow
  if (eb->cursor_row < 0) {
    while (eb->cursor_row < 0 && eb->top_offset > 0)
      if (scroll_up(eb) != 0) break;
    return 1;
  }
  if (eb->cursor_row > rows - 1) {
    while (eb->cursor_row > rows - 1 && *eb->top() != END_OF_TEXT)
      if (scroll_down(eb) != 0) break;
    return 1;
  }
  return 0;
}
