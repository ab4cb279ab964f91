// Block marking. The anchor is set only while marking lasts; the block is the bytes from the
// earlier of anchor and cursor to the later one, both included, but never the end-of-text byte.
// Marking changes only the colour bytes of the window's cells.
#include "editor/block.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/commands.h"
#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/view.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/status_line.h"

namespace {

void colour_all(EditBuffer* eb, int attr) {
  EditorArea& a = eb->window_area;
  for (int i = 0; i < a.rows * a.width; i++) a.cells[i].attr = uint8_t(attr);
}

bool has_cells(const EditBuffer* eb) {
  return eb->window_area.cells && eb->window_area.rows > 0 && eb->window_area.width > 0;
}

// Copies the block into the clipboard; false when the block is empty. The old clipboard is
// gone either way.
bool take_block(EditBuffer* eb, int* first_out) {
  const int first = std::min<int>(eb->anchor_offset, eb->cursor_offset);
  int last = std::max<int>(eb->anchor_offset, eb->cursor_offset);
  if (eb->text()[last] == END_OF_TEXT) last--;  // may now stand before first: an empty block
  eb->clipboard.clear();
  if (last < first) return false;
  eb->clipboard.assign(eb->text() + first, eb->text() + last + 1);
  *first_out = first;
  return true;
}

// Alt-X after the copy: the block leaves the text and the cursor goes to column 0 of the line
// where the block began, on the window row the cursor had.
void cut_block(EditBuffer* eb, int first) {
  const int32_t target = eb->cursor_line < eb->anchor_line ? eb->cursor_line : eb->anchor_line;
  const int row = eb->cursor_row;
  const size_t n = eb->clipboard.size();
  uint8_t* at = eb->text() + first;
  std::memmove(at, at + n, size_t(eb->length - first) - n + 1);
  eb->length = uint16_t(eb->length - n);
  text_top(eb);
  while (eb->cursor_line < target && *eb->cursor_pos() != END_OF_TEXT)
    if (cursor_down(eb) != 0) break;
  while (eb->cursor_row > row)
    if (scroll_down(eb) != 0) break;
  while (eb->cursor_row < row)
    if (scroll_up(eb) != 0) break;
  redraw_window(eb);
}

}  // namespace

int show_block(EditBuffer* eb) {
  if (eb->anchor_line < 0 || eb->anchor_column < 0) return -1;
  if (!has_cells(eb)) return 0;
  EditorArea& a = eb->window_area;
  const int total = a.rows * a.width;
  int anchor_row = eb->anchor_line - (eb->cursor_line - eb->cursor_row);
  int anchor_col = eb->anchor_column;
  if (anchor_row < 0) {
    anchor_row = 0;
    anchor_col = 0;
  } else if (anchor_row > a.rows - 1) {
    anchor_row = a.rows - 1;
    anchor_col = a.width - 1;
  }
  auto cell_of = [&](int row, int col) {
    long i = long(row) * a.width + col;  // a column past the row runs on, as its line does
    return i < 0 ? 0 : i >= total ? total - 1 : int(i);
  };
  int from = cell_of(anchor_row, anchor_col), to = cell_of(eb->cursor_row, eb->cursor_column);
  if (from > to) std::swap(from, to);
  for (int i = 0; i < total; i++)
    a.cells[i].attr = uint8_t(i >= from && i <= to ? a.highlight_attr : a.normal_attr);
  window_show_area(eb->window, 0, a.rows - 1);
  return 0;
}

int mark_block(EditBuffer* eb) {
  eb->anchor_offset = eb->cursor_offset;
  eb->anchor_line = eb->cursor_line;
  eb->anchor_column = eb->cursor_column;
  show_block(eb);
  const int copy = eb->keys[KEYS_COPY], cut = eb->keys[KEYS_CUT];
  // While marking, the status line names the keys that end it, and the information line
  // follows the cursor: a block is told by its line numbers.
  show_status(MARKING_STATUS);
  int key = 0;
  for (;;) {
    if (before_key_hook) before_key_hook(eb);
    key = read_key();
    if (key == KEY_ESC || key == copy || key == cut) break;
    if (editor_movement_key(eb, key)) show_block(eb);
  }
  show_status_entry(MSG_EDITOR_STATUS);
  int first = 0;
  const bool taken = (key == copy || key == cut) && take_block(eb, &first);
  if (has_cells(eb)) colour_all(eb, eb->window_area.normal_attr);
  if (key == cut && taken) {
    cut_block(eb, first);
  } else {
    window_show_area(eb->window, 0, eb->window_area.rows - 1);
  }
  place_window_cursor(eb);
  eb->anchor_offset = -1;
  eb->anchor_line = -1;
  eb->anchor_column = -1;
  return 0;
}
