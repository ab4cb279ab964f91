// Command keys as two tables of rows: the key, its action, and what is drawn after it. Each
// command redraws only what it changed: nothing for Home and End, the whole window for
// scrolling, line ends and re-wraps, one row for a deletion inside a line, and from the
// cursor's line down for a join (those last ones the action draws itself).
#include "editor/commands.h"

#include <span>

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
EditorCommand verify_command = nullptr;

namespace {

constexpr int KEY_ENTER_CODE = 13, KEY_BACKSPACE_CODE = 8, KEY_DEL_CODE = 339;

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
}

void page_up(EditBuffer* eb) {
  for (int i = 0; i < eb->window_area.rows - 1; i++) {
    if (scroll_up(eb) != 0) break;
    cursor_up(eb);
  }
}

void page_down(EditBuffer* eb) {
  for (int i = 0; i < eb->window_area.rows - 1; i++) {
    if (scroll_down(eb) != 0) break;
    cursor_down(eb);
  }
}

// Ctrl-W and Ctrl-Z: the view one line, the cursor along when it would leave the window.
void scroll_view_up(EditBuffer* eb) {
  scroll_up(eb);
  if (eb->cursor_row >= eb->window_area.rows) cursor_up(eb);
}

void scroll_view_down(EditBuffer* eb) {
  scroll_down(eb);
  if (eb->cursor_row < 0) cursor_down(eb);
}

void to_last_line(EditBuffer* eb) {
  while (cursor_down(eb) == 0) {
  }
}

void to_window_top(EditBuffer* eb) {
  while (eb->cursor_row >= 1 && cursor_up(eb) == 0) {
  }
}

void to_window_bottom(EditBuffer* eb) {
  while (eb->cursor_row < eb->window_area.rows - 1 && cursor_down(eb) == 0) {
  }
}

// Tab: four blanks in Insert mode, four steps right in Overwrite, as keys pushed back.
void tab(EditBuffer* eb) {
  const int code = eb->insert_mode ? ' ' : eb->keys[KEYS_RIGHT];
  for (int i = 0; i < 4; i++)
    if (push_key(code) != 0) break;  // the push-back queue is full
}

// Backspace is Del on the byte before the cursor, or on the character before a break for the
// screen only, which is what goes. At the start of the text it does nothing, not even place
// the cursor.
void backspace(EditBuffer* eb) {
  if (eb->cursor_offset == 0) return;
  cursor_left(eb);
  if (*eb->cursor_pos() == SCREEN_LINE_END && eb->cursor_offset > 0 &&
      ordinary(eb->cursor_pos()[-1]))
    cursor_left(eb);
  eb->key = KEY_DEL_CODE;
  delete_at_cursor(eb);
  place_window_cursor(eb);
}

// F8: line ends shown as marks or as blanks.
void toggle_marks(EditBuffer* eb) {
  eb->show_marks = int16_t(1 - eb->show_marks);
  redraw_window(eb);
}

// A slot's command, when the slot is filled.
void run_slot(EditorCommand slot, EditBuffer* eb) {
  if (slot) slot(eb);
}

void nothing(EditBuffer*) {}

// What is drawn after a key's action.
enum class Redraw {
  NONE,         // nothing: the action drew and placed all it changed, or nothing changed
  CURSOR,       // the window's cursor to the text's (the action drew what it changed)
  IF_SCROLLED,  // the whole window if the view had to follow the cursor, then the cursor
  WINDOW,       // the whole window, then the cursor
};

constexpr int FIXED = -1;  // a row's key is a fixed code, not an entry of the key table

struct KeyRow {
  int entry;  // the entry of the EditBuffer's key table, or FIXED
  int code;   // the key when entry is FIXED
  void (*action)(EditBuffer* eb);
  Redraw redraw;
};

// Cursor, word, line, page, scrolling, text and window ends; block marking uses these too.
constexpr KeyRow MOVEMENT_KEYS[] = {
    {KEYS_UP, 0, [](EditBuffer* eb) { cursor_up(eb); }, Redraw::IF_SCROLLED},
    {KEYS_DOWN, 0, [](EditBuffer* eb) { cursor_down(eb); }, Redraw::IF_SCROLLED},
    {KEYS_LEFT, 0, [](EditBuffer* eb) { cursor_left(eb); }, Redraw::IF_SCROLLED},
    {KEYS_RIGHT, 0, [](EditBuffer* eb) { cursor_right(eb); }, Redraw::IF_SCROLLED},
    {KEYS_WORD_LEFT, 0, word_left, Redraw::IF_SCROLLED},
    {KEYS_WORD_RIGHT, 0, word_right, Redraw::IF_SCROLLED},
    {KEYS_HOME, 0, line_home, Redraw::CURSOR},
    {KEYS_END, 0, line_end, Redraw::CURSOR},
    {KEYS_PAGE_UP, 0, page_up, Redraw::WINDOW},
    {KEYS_PAGE_DOWN, 0, page_down, Redraw::WINDOW},
    {KEYS_SCROLL_UP, 0, scroll_view_up, Redraw::WINDOW},
    {KEYS_SCROLL_DOWN, 0, scroll_view_down, Redraw::WINDOW},
    {KEYS_TEXT_TOP, 0, text_top, Redraw::WINDOW},
    {KEYS_LAST_LINE, 0, to_last_line, Redraw::WINDOW},
    {KEYS_WINDOW_TOP, 0, to_window_top, Redraw::WINDOW},
    {KEYS_WINDOW_BOTTOM, 0, to_window_bottom, Redraw::WINDOW},
};

// Every other command, in the order they are tried. Enter comes here only in Overwrite mode;
// in Insert mode it is typed.
constexpr KeyRow COMMAND_KEYS[] = {
    {FIXED, KEY_ENTER_CODE, enter_overwrite, Redraw::CURSOR},
    {KEYS_TAB, 0, tab, Redraw::NONE},
    {FIXED, KEY_BACKSPACE_CODE, backspace, Redraw::NONE},
    {FIXED, KEY_DEL_CODE, delete_at_cursor, Redraw::CURSOR},
    {FIXED, KEY_ALT_U, [](EditBuffer* eb) { editor_undo_key(eb, true); }, Redraw::CURSOR},
    {FIXED, KEY_ALT_R, [](EditBuffer* eb) { editor_undo_key(eb, false); }, Redraw::CURSOR},
    {FIXED, KEY_ALT_N, [](EditBuffer* eb) { run_slot(search_next_command, eb); }, Redraw::CURSOR},
    {FIXED, KEY_ALT_F, [](EditBuffer* eb) { run_slot(replace_command, eb); }, Redraw::CURSOR},
    {FIXED, KEY_ALT_G, [](EditBuffer* eb) { run_slot(go_to_line_command, eb); }, Redraw::CURSOR},
    {FIXED, KEY_ALT_V, [](EditBuffer* eb) { run_slot(verify_command, eb); }, Redraw::CURSOR},
    {FIXED, KEY_PASTE_BEGIN, editor_bracketed_paste, Redraw::CURSOR},
    {FIXED, KEY_PASTE_END, nothing, Redraw::NONE},  // the end of a paste already taken
    {KEYS_ESC, 0, [](EditBuffer* eb) { eb->quit = 1; }, Redraw::NONE},
    {KEYS_INSERT, 0, [](EditBuffer* eb) { eb->insert_mode = int16_t(1 - eb->insert_mode); },
     Redraw::NONE},
    {KEYS_F7, 0, nothing, Redraw::NONE},
    {KEYS_F9, 0, nothing, Redraw::NONE},
    {KEYS_F10, 0, nothing, Redraw::NONE},
    {KEYS_MARKS, 0, toggle_marks, Redraw::NONE},
    {KEYS_DELETE_LINE, 0, delete_line, Redraw::WINDOW},
    {KEYS_MARK, 0, [](EditBuffer* eb) { run_slot(mark_block_command, eb); }, Redraw::CURSOR},
    {KEYS_PASTE, 0, editor_paste, Redraw::CURSOR},
    {KEYS_SEARCH, 0, [](EditBuffer* eb) { run_slot(search_command, eb); }, Redraw::CURSOR},
};

void redraw_after(EditBuffer* eb, Redraw redraw) {
  switch (redraw) {
    case Redraw::NONE:
      return;
    case Redraw::CURSOR:
      break;
    case Redraw::IF_SCROLLED:
      redraw_if_scrolled(eb);
      break;
    case Redraw::WINDOW:
      redraw_window(eb);
      break;
  }
  place_window_cursor(eb);
}

// Runs the first row of `rows` that `key` is; false when it is none of them.
bool run_row(EditBuffer* eb, std::span<const KeyRow> rows, int key) {
  for (const KeyRow& row : rows) {
    if (key != (row.entry == FIXED ? row.code : eb->keys[row.entry])) continue;
    row.action(eb);
    redraw_after(eb, row.redraw);
    return true;
  }
  return false;
}

}  // namespace

bool editor_movement_key(EditBuffer* eb, int key) { return run_row(eb, MOVEMENT_KEYS, key); }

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
  if (run_row(eb, MOVEMENT_KEYS, eb->key)) return true;
  if (eb->key == KEY_ENTER_CODE && eb->insert_mode) {
    eb->key = HARD_LINE_END;  // typed as a line end
    return false;
  }
  return run_row(eb, COMMAND_KEYS, eb->key);
}
