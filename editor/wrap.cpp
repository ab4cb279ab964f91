// Breaking and joining lines. A break either turns the last fitting blank into a soft line end
// or, when the line has no blank to break at, inserts a break for the screen only. The break
// positions are chosen so that every re-wrap ends: a break never leaves an empty line in front of
// the same overlong line, and a line that cannot be broken for want of room is passed over.
#include "editor/wrap.h"

#include <cstring>

#include "editor/cursor.h"

namespace {

enum class Fit { Typing, Fits };  // see wrap.h
enum class Wrap { Nothing, Broke, NoRoom };

// Joins the cursor's line (the cursor on its line end) with the next one: a soft line end
// stands for the blank it replaced, a break for the screen only for nothing. The cursor ends
// on the line end of the joined line.
void join_next(EditBuffer* eb) {
  if (*eb->cursor_pos() == SOFT_LINE_END)
    *eb->cursor_pos() = ' ';
  else
    delete_bytes(eb, 1);
  line_end(eb);
}

// `column` receives the cursor's column.
int wrap(EditBuffer* eb, int* moved, Fit fit, Wrap* result, int* column_out) {
  const int width = eb->window_area.width;
  *result = Wrap::Nothing;

  const int n = eb->cursor_column;
  *column_out = n;

  line_end(eb);
  while (eb->cursor_column < width - 1) {  // short so far: join the next line if soft-wrapped
    uint8_t b = *eb->cursor_pos();
    if (b == END_OF_TEXT || b == HARD_LINE_END) return -1;
    join_next(eb);
  }
  if (fit == Fit::Fits && eb->cursor_column == width - 1) return -1;  // exactly fills the row

  while (eb->cursor_column >= width - 1) cursor_left(eb);
  while (*eb->cursor_pos() != ' ' && eb->cursor_column > 0) cursor_left(eb);
  while (*eb->cursor_pos() == ' ' && eb->cursor_column > 0) cursor_left(eb);
  for (;;) {
    uint8_t b = *eb->cursor_pos();
    if (b == ' ' || b == END_OF_TEXT || is_line_end(b) || eb->cursor_column >= width - 1) break;
    cursor_right(eb);
  }

  bool forced = false;
  if (*eb->cursor_pos() != ' ') {  // no blank to break at: a soft line end is inserted
    uint8_t b = *eb->cursor_pos();
    if (eb->cursor_column == width - 1 && n == 0 && is_line_end(b)) {
      cursor_left(eb);
      if (make_room(eb) == 0) *eb->cursor_pos() = SCREEN_LINE_END;
    }
    // With the cursor at the start of a line of W bytes or more, splitting at the cursor would
    // leave an empty line in front of the same line; it is broken at column W - 1 instead.
    const bool overlong = eb->cursor_column == width - 1 && b != END_OF_TEXT && !is_line_end(b);
    if (!(n == 0 && overlong))
      while (eb->cursor_column > n) cursor_left(eb);
    if (make_room(eb) != 0) {
      *result = Wrap::NoRoom;
      return n;
    }
    forced = true;
  }
  *eb->cursor_pos() = forced ? SCREEN_LINE_END : SOFT_LINE_END;
  *result = Wrap::Broke;

  const int column = eb->cursor_column;
  if (n >= column && n > 0) {
    *moved = 1;
    if (forced) return n - column;
    return n > column ? n - column - 1 : 0;
  }
  *moved = 0;
  return n;
}

// After a wrap that could not make room the line stays as it is; going on from its end keeps
// the caller's walk moving forward.
void after_wrap(EditBuffer* eb, Wrap result) {
  if (result == Wrap::NoRoom) line_end(eb);
}

}  // namespace

int wrap_line(EditBuffer* eb, int* moved) {
  Wrap result;
  int column = 0;
  return wrap(eb, moved, Fit::Typing, &result, &column);
}

int rewrap_paragraph(EditBuffer* eb) {
  int moved = 0;
  SavedPosition saved = save_position(eb);
  Wrap first;
  int column = 0;
  int n = wrap(eb, &moved, Fit::Typing, &first, &column);
  if (first == Wrap::Nothing) n = column;  // the cursor goes back to its own character
  after_wrap(eb, first);
  while (*eb->cursor_pos() != END_OF_TEXT && *eb->cursor_pos() != HARD_LINE_END) {
    cursor_right(eb);
    int ignored = 0;
    Wrap result;
    wrap(eb, &ignored, Fit::Fits, &result, &column);
    after_wrap(eb, result);
  }
  // Back to the cursor's character. Only bytes after the start of its line have moved, so the
  // saved line start is still true.
  restore_position(eb, saved);
  line_home(eb);
  if (first == Wrap::Nothing) moved = 0;
  if (moved) {
    line_end(eb);
    if (*eb->cursor_pos() != END_OF_TEXT) cursor_right(eb);
  }
  while (*eb->cursor_pos() != END_OF_TEXT && !is_line_end(*eb->cursor_pos()) &&
         eb->cursor_column < n)
    step_right(eb);
  return first == Wrap::Nothing ? 0 : moved;
}

void rewrap_all(EditBuffer* eb) {
  const int offset = eb->cursor_offset, top = eb->top_offset;
  text_top(eb);
  while (*eb->cursor_pos() != END_OF_TEXT) {
    int ignored = 0, column = 0;
    Wrap result;
    wrap(eb, &ignored, Fit::Fits, &result, &column);
    after_wrap(eb, result);
    cursor_right(eb);
  }
  place_cursor_at(eb, offset, top);
}

void rewrap_inserted(EditBuffer* eb, int count) {
  const int column = eb->cursor_column;
  line_home(eb);
  const int start = eb->cursor_offset;  // no re-wrap changes a byte before the line's start
  int kept = 0, hard = 0;               // before the end of the inserted bytes
  const uint8_t* text = eb->text();
  for (const uint8_t* p = text + start; p < text + start + column + count; p++) {
    if (*p != SCREEN_LINE_END) kept++;
    if (*p == HARD_LINE_END) hard++;
  }
  while (*eb->cursor_pos() != END_OF_TEXT) {
    int ignored = 0, col = 0;
    Wrap result;
    wrap(eb, &ignored, Fit::Fits, &result, &col);
    after_wrap(eb, result);
    if (*eb->cursor_pos() == HARD_LINE_END && --hard < 0) break;  // the paragraph's end
    cursor_right(eb);
  }
  const uint8_t* p = text + start;
  for (int k = 0; k < kept && p < eb->end(); p++)
    if (*p != SCREEN_LINE_END) k++;
  place_cursor_at(eb, int(p - text), eb->top_offset);
}
