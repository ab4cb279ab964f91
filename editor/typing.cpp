// Typing. A line that already holds W - 1 bytes is re-wrapped before the character goes in,
// so typed lines stay within the window's width.
#include "editor/typing.h"

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/view.h"
#include "editor/wrap.h"
#include "platform/textui/keys.h"
#include "services/popup.h"

namespace {

// Re-wraps the cursor's line when it is full; true when it did.
bool wrap_if_full(EditBuffer* eb) {
  if (line_length(eb) < eb->window_area.width - 1) return false;
  rewrap_paragraph(eb);
  return true;
}

// Inserts ch at the cursor; false (text unchanged) when there is no room.
bool insert_at_cursor(EditBuffer* eb, uint8_t ch) {
  if (make_room(eb) != 0) return false;
  *eb->cursor_pos = ch;
  if (ch == HARD_LINE_END) {
    cursor_down(eb);
    line_home(eb);
  } else {
    step_right(eb);
  }
  return true;
}

}  // namespace

bool typeable_char(uint8_t ch) { return ch != 0 && ch != END_OF_TEXT && ch != SOFT_LINE_END; }

int edit_buffer_type_char(EditBuffer* eb) {
  if (eb->key == KEY_ENTER) eb->key = HARD_LINE_END;
  const uint8_t ch = uint8_t(eb->key);
  if (!typeable_char(ch)) return 0;
  const bool wrapped = wrap_if_full(eb);
  int result = 0;
  if (!insert_at_cursor(eb, ch)) {
    buffer_full_message();
    result = EDIT_BUFFER_FULL;
  }
  if (ch == HARD_LINE_END || wrapped)
    redraw_window(eb);
  else
    redraw_line(eb);
  place_window_cursor(eb);
  return result;
}

void editor_type_key(EditBuffer* eb) {
  const uint8_t ch = uint8_t(eb->key);
  if (!typeable_char(ch)) return;
  const bool wrapped = wrap_if_full(eb);
  const uint8_t here = *eb->cursor_pos;
  if (is_line_end(here) || here == END_OF_TEXT || eb->insert_mode) {
    if (!insert_at_cursor(eb, ch)) {
      buffer_full_message();
      if (wrapped) redraw_window(eb);  // the re-wrap itself changed the text
      return;
    }
    if (wrapped || ch == HARD_LINE_END)
      redraw_window(eb);
    else
      redraw_line(eb);
    return;
  }
  // Overwrite mode over an ordinary character.
  const int row = eb->cursor_row, col = eb->cursor_column;
  *eb->cursor_pos = ch;
  if (ch == HARD_LINE_END) {  // the character became a line end: the cursor starts the new line
    eb->cursor_pos++;
    eb->cursor_offset++;
    eb->cursor_line++;
    eb->cursor_row++;
    eb->cursor_column = 0;
    redraw_window(eb);
    return;
  }
  step_right(eb);
  if (wrapped || keep_cursor_visible(eb))
    redraw_window(eb);
  else
    write_char_at(eb, row, col, ch);
}

void buffer_full_message() {
  message_box("Edit buffer is full. Press any key to continue.", nullptr);
}
