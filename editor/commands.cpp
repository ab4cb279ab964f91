// Command keys. Each command redraws only what it changed: nothing for Home and End, the whole
// window for scrolling, line ends and re-wraps, one row for a deletion inside a line, and from
// the cursor's line down for a join.
#include "editor/commands.h"

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/notes.h"
#include "editor/paste.h"
#include "editor/typing.h"
#include "editor/undo.h"
#include "editor/view.h"
#include "editor/wrap.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"

EditorCommand mark_block_command = nullptr;
EditorCommand search_command = nullptr;
EditorCommand search_next_command = nullptr;
EditorCommand replace_command = nullptr;
EditorCommand go_to_line_command = nullptr;

namespace {

constexpr int KEY_ENTER_CODE = 13, KEY_BACKSPACE_CODE = 8, KEY_DEL_CODE = 339;

int entry_of(const EditBuffer* eb, int key) { return editor_key_entry(eb, key); }

void redraw_if_scrolled(EditBuffer* eb) {
  if (keep_cursor_visible(eb)) redraw_window(eb);
}

void word_left(EditBuffer* eb) {
  if (eb->cursor_column > 0) step_left(eb);
  while (*eb->cursor_pos() == ' ' && eb->cursor_column > 0) step_left(eb);
  while (eb->cursor_column > 0 && *eb->cursor_pos() != ' ') step_left(eb);
}

void word_right(EditBuffer* eb) {
  for (uint8_t b = *eb->cursor_pos(); b != ' ' && !is_line_end(b) && b != END_OF_TEXT;
       b = *eb->cursor_pos())
    step_right(eb);
  while (*eb->cursor_pos() == ' ') step_right(eb);
}

// Enter in Overwrite mode: to column 0 of the next line, never adding one.
void enter_overwrite(EditBuffer* eb) {
  const uint8_t* text = eb->text();
  int offset = eb->cursor_offset;
  while (text[offset] != END_OF_TEXT && !is_line_end(text[offset]) && offset < eb->capacity - 1)
    offset++;
  if (!is_line_end(text[offset])) return;
  offset++;
  if (text[offset] == END_OF_TEXT || offset >= eb->capacity - 1) return;
  eb->cursor_offset = uint16_t(offset);
  eb->cursor_line++;
  eb->cursor_row++;
  eb->cursor_column = 0;
  redraw_if_scrolled(eb);
}

bool ordinary(uint8_t b) { return b != END_OF_TEXT && !is_line_end(b); }

// A break for the screen only is no character: Del there deletes the character after it, and
// whatever is deleted from a line that such a break ends re-wraps the paragraph, so the word
// it split closes up again.
void delete_at_screen_break(EditBuffer* eb) {
  keep_cursor_visible(eb);  // before the change, so that the first row stays a line start
  if (*eb->cursor_pos() == SCREEN_LINE_END && ordinary(eb->cursor_pos()[1])) {
    eb->cursor_offset++;  // the character after the break goes; the cursor stays before it
    delete_bytes(eb, 1);
    eb->cursor_offset--;
  } else {
    delete_bytes(eb, 1);
  }
  rewrap_paragraph(eb);
  redraw_window(eb);
}

void delete_at_cursor(EditBuffer* eb) {
  const uint8_t b = *eb->cursor_pos();
  if (b == END_OF_TEXT) return;
  {
    const uint8_t* p = eb->cursor_pos();
    while (ordinary(*p)) p++;
    if (b == SCREEN_LINE_END || (ordinary(b) && *p == SCREEN_LINE_END)) {
      delete_at_screen_break(eb);
      return;
    }
  }
  // Backspace at the window's first row leaves the cursor above the view; the view follows
  // before the join, so that the first row stays the start of a line.
  const bool scrolled = eb->cursor_row < 0 && keep_cursor_visible(eb);
  delete_char(eb);
  if (is_line_end(b)) {
    // A re-wrap that carries the cursor on to the next line changed the line above it too.
    const bool moved = eb->cursor_column > 0 && rewrap_paragraph(eb);
    if (scrolled || moved)
      redraw_window(eb);
    else
      redraw_below(eb);
  } else {
    if (scrolled)
      redraw_window(eb);
    else
      redraw_line(eb);
  }
}

// Ctrl-D: the whole line, and its line end.
void delete_line(EditBuffer* eb) {
  line_home(eb);
  if (*eb->cursor_pos() != END_OF_TEXT) {
    const uint8_t* p = eb->cursor_pos();
    while (*p != END_OF_TEXT && !is_line_end(*p)) p++;
    delete_bytes(eb, int(p - eb->cursor_pos()));
    delete_char(eb);  // at column 0 this removes the line end itself
  }
  redraw_window(eb);
}

}  // namespace

bool editor_movement_key(EditBuffer* eb, int key) {
  const int rows = eb->window_area.rows;
  switch (entry_of(eb, key)) {
    case KEYS_UP:
      cursor_up(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_DOWN:
      cursor_down(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_LEFT:
      cursor_left(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_RIGHT:
      cursor_right(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_WORD_LEFT:
      word_left(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_WORD_RIGHT:
      word_right(eb);
      redraw_if_scrolled(eb);
      break;
    case KEYS_HOME:
      line_home(eb);
      break;
    case KEYS_END:
      line_end(eb);
      break;
    case KEYS_PAGE_UP:
      for (int i = 0; i < rows - 1; i++) {
        if (scroll_up(eb) != 0) break;
        cursor_up(eb);
      }
      redraw_window(eb);
      break;
    case KEYS_PAGE_DOWN:
      for (int i = 0; i < rows - 1; i++) {
        if (scroll_down(eb) != 0) break;
        cursor_down(eb);
      }
      redraw_window(eb);
      break;
    case KEYS_SCROLL_UP:
      scroll_up(eb);
      if (eb->cursor_row >= rows) cursor_up(eb);
      redraw_window(eb);
      break;
    case KEYS_SCROLL_DOWN:
      scroll_down(eb);
      if (eb->cursor_row < 0) cursor_down(eb);
      redraw_window(eb);
      break;
    case KEYS_TEXT_TOP:
      text_top(eb);
      redraw_window(eb);
      break;
    case KEYS_LAST_LINE:
      while (cursor_down(eb) == 0) {
      }
      redraw_window(eb);
      break;
    case KEYS_WINDOW_TOP:
      while (eb->cursor_row >= 1 && cursor_up(eb) == 0) {
      }
      redraw_window(eb);
      break;
    case KEYS_WINDOW_BOTTOM:
      while (eb->cursor_row < rows - 1 && cursor_down(eb) == 0) {
      }
      redraw_window(eb);
      break;
    default:
      return false;
  }
  place_window_cursor(eb);
  return true;
}

int editor_key_entry(const EditBuffer* eb, int key) {
  for (int i = 0; i < KEYS_NONE; i++)
    if (eb->keys[i] == key) return i;
  return -1;
}

void editor_paste(EditBuffer* eb) {
  if (eb->clipboard.empty()) return;
  const int n = int(eb->clipboard.size());
  if (insert_block(eb, eb->clipboard.data(), n) != 0) {
    place_window_cursor(eb);
    buffer_full_count_message(n);
  }
  redraw_window(eb);
}

void editor_undo_key(EditBuffer* eb, bool undo) {
  if ((undo ? edit_buffer_undo(eb) : edit_buffer_redo(eb)) != 0) {
    editor_note(undo ? " Nothing to undo." : " Nothing to redo.");
    return;
  }
  redraw_window(eb);
}

bool editor_dispatch(EditBuffer* eb) {
  if (editor_movement_key(eb, eb->key)) return true;
  if (eb->key == KEY_ENTER_CODE) {
    if (eb->insert_mode) {
      eb->key = HARD_LINE_END;  // typed as a line end
      return false;
    }
    enter_overwrite(eb);
    place_window_cursor(eb);
    return true;
  }
  if (eb->key == eb->keys[KEYS_TAB]) {
    const int code = eb->insert_mode ? ' ' : eb->keys[KEYS_RIGHT];
    for (int i = 0; i < 4; i++)
      if (push_key(code) != 0) break;  // the push-back queue is full
    return true;
  }
  if (eb->key == KEY_BACKSPACE_CODE) {
    if (eb->cursor_offset == 0) return true;
    cursor_left(eb);
    // Over a break for the screen only onto the character before it, which is what goes.
    if (*eb->cursor_pos() == SCREEN_LINE_END && eb->cursor_offset > 0 &&
        ordinary(eb->cursor_pos()[-1]))
      cursor_left(eb);
    eb->key = KEY_DEL_CODE;
  }
  if (eb->key == KEY_DEL_CODE) {
    delete_at_cursor(eb);
    place_window_cursor(eb);
    return true;
  }
  switch (eb->key) {
    case KEY_ALT_U:
    case KEY_ALT_R:
      editor_undo_key(eb, eb->key == KEY_ALT_U);
      place_window_cursor(eb);
      return true;
    case KEY_ALT_N:
      if (search_next_command) search_next_command(eb);
      place_window_cursor(eb);
      return true;
    case KEY_ALT_F:
      if (replace_command) replace_command(eb);
      place_window_cursor(eb);
      return true;
    case KEY_ALT_G:
      if (go_to_line_command) go_to_line_command(eb);
      place_window_cursor(eb);
      return true;
    case KEY_PASTE_BEGIN:
      editor_bracketed_paste(eb);
      place_window_cursor(eb);
      return true;
    case KEY_PASTE_END:  // the end of a paste that was already taken
      return true;
    default:
      break;
  }
  switch (entry_of(eb, eb->key)) {
    case KEYS_ESC:
      eb->quit = 1;
      return true;
    case KEYS_INSERT:
      eb->insert_mode = int16_t(1 - eb->insert_mode);
      return true;
    case KEYS_F7:
    case KEYS_F9:
    case KEYS_F10:
      return true;
    case KEYS_MARKS:
      eb->show_marks = int16_t(1 - eb->show_marks);
      redraw_window(eb);
      return true;
    case KEYS_DELETE_LINE:
      delete_line(eb);
      place_window_cursor(eb);
      return true;
    case KEYS_MARK:
      if (mark_block_command) mark_block_command(eb);
      place_window_cursor(eb);
      return true;
    case KEYS_PASTE:
      editor_paste(eb);
      place_window_cursor(eb);
      return true;
    case KEYS_SEARCH:
      if (search_command) search_command(eb);
      place_window_cursor(eb);
      return true;
    default:
      return false;
  }
}
