// Cursor steps: the only code that moves the cursor across line ends, so the line and column
// counts are kept here and nowhere else.
#include "editor/cursor.h"

void step_right(EditBuffer* eb) {
  eb->cursor_offset++;
  eb->cursor_column++;
}

void step_left(EditBuffer* eb) {
  eb->cursor_offset--;
  eb->cursor_column--;
}

// The answer reports the capacity limit, not the end of the text. On the end-of-text byte of a
// shorter text the cursor stays put and the answer is still false, so a loop must test the byte as
// well.
bool cursor_right(EditBuffer* eb) {
  uint8_t b = *eb->cursor_pos();
  if (b != END_OF_TEXT && eb->cursor_offset < eb->capacity - 1) {
    if (is_line_end(b)) {
      eb->cursor_line++;
      eb->cursor_row++;
      eb->cursor_column = 0;
    } else {
      eb->cursor_column++;
    }
    eb->cursor_offset++;
  }
  return eb->cursor_offset == eb->capacity - 1;
}

bool cursor_left(EditBuffer* eb) {
  if (eb->cursor_offset > 0) {
    eb->cursor_offset--;
    eb->cursor_column--;
    if (eb->cursor_column < 0) {  // now on the line end of the previous line
      eb->cursor_line--;
      eb->cursor_row--;
      const uint8_t* text = eb->text();
      // The previous line's length is kept nowhere, so it is found by scanning back. With "ab", a
      // line end and "cd", stepping left from offset 3 gives offset 2, start 0 and column 2.
      int start = eb->cursor_offset;
      while (start > 0 && !is_line_end(text[start - 1])) start--;
      eb->cursor_column = eb->cursor_offset - start;
    }
  }
  return eb->cursor_offset == 0;
}

void line_home(EditBuffer* eb) {
  // Trusts cursor_column instead of scanning; a wrong column would put the cursor on another line.
  eb->cursor_offset = uint16_t(eb->cursor_offset - eb->cursor_column);
  eb->cursor_column = 0;
}

void line_end(EditBuffer* eb) {
  const uint8_t* text = eb->text();
  int offset = eb->cursor_offset;
  while (text[offset] != END_OF_TEXT && !is_line_end(text[offset])) offset++;
  eb->cursor_column += offset - eb->cursor_offset;
  eb->cursor_offset = uint16_t(offset);
}

// Walks the real cursor to both ends of the line and then puts it back.
int line_length(EditBuffer* eb) {
  SavedPosition saved = save_position(eb);
  line_home(eb);
  line_end(eb);
  int n = eb->cursor_column;
  restore_position(eb, saved);
  return n;
}

int cursor_up(EditBuffer* eb) {
  if (eb->cursor_line == 0) return 1;
  int32_t column = eb->cursor_column;
  line_home(eb);
  // At column 0 one step left is sure to cross the line end, and it lowers cursor_line and
  // cursor_row. From column 5, a previous line of 3 bytes leaves the cursor at column 3; one of 8
  // bytes is stepped back to 5.
  cursor_left(eb);  // on the previous line's line end: cursor_column is its length
  while (eb->cursor_column > column) step_left(eb);
  return 0;
}

int cursor_down(EditBuffer* eb) {
  SavedPosition saved = save_position(eb);
  int32_t column = eb->cursor_column;
  line_end(eb);
  // Only the last line ends in the end-of-text byte; the cursor then returns to the column it had.
  if (*eb->cursor_pos() == END_OF_TEXT) {
    restore_position(eb, saved);
    return 1;
  }
  cursor_right(eb);
  // Stopping on a line end keeps step_right within the line, since it would not count a new one.
  while (eb->cursor_column < column && *eb->cursor_pos() != END_OF_TEXT &&
         !is_line_end(*eb->cursor_pos()))
    step_right(eb);
  return 0;
}

SavedPosition save_position(const EditBuffer* eb) {
  return {eb->cursor_offset, eb->top_offset, eb->cursor_row, eb->cursor_line, eb->cursor_column};
}

// Nothing is recounted, so the saved values hold only while the bytes before both offsets are
// unchanged.
void restore_position(EditBuffer* eb, const SavedPosition& s) {
  eb->cursor_offset = s.cursor_offset;
  eb->top_offset = s.top_offset;
  eb->cursor_row = s.cursor_row;
  eb->cursor_line = s.cursor_line;
  eb->cursor_column = s.cursor_column;
}

void place_cursor_at(EditBuffer* eb, int offset, int top_offset) {
  if (offset < 0) offset = 0;
  if (offset > eb->length) offset = eb->length;
  if (top_offset < 0) top_offset = 0;
  if (top_offset > eb->length) top_offset = eb->length;
  const uint8_t* text = eb->text();
  while (top_offset > 0 && !is_line_end(text[top_offset - 1])) top_offset--;
  int32_t line = 0, top_line = 0, column = 0;
  for (int i = 0; i < offset; i++) {
    if (i == top_offset) top_line = line;
    if (is_line_end(text[i])) {
      line++;
      column = 0;
    } else {
      column++;
    }
  }
  if (top_offset >= offset) {  // the view starts at or after the cursor's line
    top_line = line;
    for (int i = offset; i < top_offset; i++)
      if (is_line_end(text[i])) top_line++;
  }
  eb->cursor_offset = uint16_t(offset);
  eb->cursor_line = line;
  eb->cursor_column = column;
  eb->top_offset = uint16_t(top_offset);
  eb->cursor_row = line - top_line;
}
