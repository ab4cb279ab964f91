// Scrolling moves `top` a line at a time and shifts cursor_row to match; keep_cursor_visible
// scrolls until the cursor's row is inside the window again.
#include "editor/view.h"

namespace {

void top_back(EditBuffer* eb) {
  eb->top--;
  eb->top_offset--;
}

}  // namespace

int scroll_up(EditBuffer* eb) {
  if (eb->top_offset == 0) return 1;
  top_back(eb);  // onto the previous line's line end
  if (eb->top_offset == 0) {
    eb->cursor_row++;
    return 1;
  }
  top_back(eb);
  while (!is_line_end(*eb->top) && eb->top_offset > 0) top_back(eb);
  if (is_line_end(*eb->top)) {
    eb->top++;
    eb->top_offset++;
  }
  eb->cursor_row++;
  return 0;
}

int scroll_down(EditBuffer* eb) {
  uint8_t* p = eb->top;
  while (*p != END_OF_TEXT && !is_line_end(*p)) p++;
  if (*p == END_OF_TEXT) return 1;
  p++;
  eb->top_offset = uint16_t(eb->top_offset + (p - eb->top));
  eb->top = p;
  eb->cursor_row--;
  return *eb->top == END_OF_TEXT ? 1 : 0;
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
    while (eb->cursor_row > rows - 1 && *eb->top != END_OF_TEXT)
      if (scroll_down(eb) != 0) break;
    return 1;
  }
  return 0;
}
