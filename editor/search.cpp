// The search: a one-row pop-up over the editor's last row asks for the text, then the text is
// compared byte for byte from the cursor on. A match ending on the text's last byte counts: the
// end-of-text byte after it is no part of the match.
#include "editor/search.h"

#include <cstring>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/view.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/popup.h"
#include "services/status_line.h"

namespace {

char search_area[SEARCH_TEXT_SIZE];
bool first_search = true;

// The field takes any character as typed, one per position of the area.
const char* field_picture() {
  static char picture[SEARCH_TEXT_SIZE] = {};
  if (!picture[0]) std::memset(picture, 'x', SEARCH_TEXT_SIZE - 1);
  return picture;
}

// The previous text stands in the field, followed by blanks to the field's end.
void prepare_field() {
  if (first_search) {
    std::memset(search_area, ' ', SEARCH_TEXT_SIZE - 1);
  } else {
    size_t n = std::strlen(search_area);
    std::memset(search_area + n, ' ', size_t(SEARCH_TEXT_SIZE - 1) - n);
  }
  search_area[SEARCH_TEXT_SIZE - 1] = 0;
  first_search = false;
}

// Brings the cursor back to window row `row`, moving the view rather than the cursor.
void restore_row(EditBuffer* eb, int row) {
  while (eb->cursor_row > row)
    if (scroll_down(eb) != 0) break;
  while (eb->cursor_row < row)
    if (scroll_up(eb) != 0) break;
}

// The cursor to the match found at `found` (on the window row it had), or, when nothing was
// found, the bell and the not-found text until a key.
int go_to_match(EditBuffer* eb, int found) {
  const int row = eb->cursor_row;
  if (found < 0) {
    textui_beep();
    show_status_entry(MSG_SEARCH_NOT_FOUND);
    read_key();
    show_status_entry(MSG_EDITOR_STATUS);
    place_window_cursor(eb);
    return 0;
  }
  while (eb->cursor_offset < found) cursor_right(eb);
  restore_row(eb, row);
  redraw_window(eb);
  place_window_cursor(eb);
  return 1;
}

}  // namespace

const char* last_search_text() { return search_area; }

void reset_search_text() {
  std::memset(search_area, 0, sizeof search_area);
  first_search = true;
}

int find_forward_from(const EditBuffer* eb, int offset, const char* pattern) {
  const auto* want = reinterpret_cast<const uint8_t*>(pattern);
  if (offset < 0 || offset > eb->length) return -1;
  for (const uint8_t* start = eb->text + offset; *start != END_OF_TEXT; start++) {
    // A break for the screen only is no byte of the text: a match may run across it, but
    // never starts on it.
    if (*start == SCREEN_LINE_END && *want) continue;
    const uint8_t* t = start;
    const uint8_t* s = want;
    while (*s && *t != END_OF_TEXT) {
      if (*t == SCREEN_LINE_END) {
        t++;
        continue;
      }
      if (*t != *s) break;
      t++;
      s++;
    }
    if (!*s) return int(start - eb->text);
    if (*t == END_OF_TEXT) return -1;  // the rest of the text is shorter than the pattern
  }
  return -1;
}

int find_forward(const EditBuffer* eb, const char* pattern) {
  return find_forward_from(eb, eb->cursor_offset, pattern);
}

int search_text(EditBuffer* eb) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window_bounds(eb->window, &top, &left, &bottom, &right) != 0) return -1;
  const int popup = open_window(bottom, left, bottom, right, nullptr, WS_FIELD_STRIP, 0, 0,
                                COLOUR_SET_PLAIN, ' ');
  if (popup < 0) return -1;
  prepare_field();
  print_at(0, 0, "Search for:");
  // Esc leaves the field as Enter does: the search goes on with what the field holds.
  const int outer_abort = abort_key();
  set_abort_key(KEY_ESC);
  read_field(0, 12, search_area, field_picture(), nullptr, nullptr, -1, -1, 0,
             right - left + 1 - 15);
  set_abort_key(outer_abort);
  trim_trailing_blanks(search_area);
  close_window(popup);
  select_window(eb->window);

  return go_to_match(eb, find_forward(eb, search_area));
}

int search_next(EditBuffer* eb) {
  if (first_search || !search_area[0]) return search_text(eb);
  if (*eb->cursor_pos == END_OF_TEXT) return go_to_match(eb, -1);
  return go_to_match(eb, find_forward_from(eb, eb->cursor_offset + 1, search_area));
}
