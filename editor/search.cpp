// The search: a one-row pop-up over the editor's last row asks for the text, then the text is
// compared byte for byte from the cursor on (or with upper and lower case alike, once Tab in
// the pop-up said so). A match ending on the text's last byte counts: the end-of-text byte
// after it is no part of the match. Go to line asks in the same place.
#include "editor/search.h"

#include <array>
#include <cctype>
#include <cstdlib>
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

// What the search keeps for the run, and the pop-up its Tab marks while one is open.
struct SearchState {
  char area[SEARCH_TEXT_SIZE] = {};  // the text searched for
  bool first_search = true;
  bool ignoring_case = false;
  int prompt_window = -1;  // the pop-up that Tab's trap marks, and the column of its mark
  int case_mark_column = 0;
};
SearchState& state() {
  static SearchState s;
  return s;
}

constexpr const char* CASE_MARK = "A=a";  // upper and lower case alike

// The field takes any character as typed, one per position of the area.
constexpr auto FIELD_PICTURE = [] {
  std::array<char, SEARCH_TEXT_SIZE> picture{};
  for (int i = 0; i < SEARCH_TEXT_SIZE - 1; i++) picture[size_t(i)] = 'x';
  return picture;
}();

// The previous text stands in the field, followed by blanks to the field's end.
void prepare_field() {
  if (state().first_search) {
    std::memset(state().area, ' ', SEARCH_TEXT_SIZE - 1);
  } else {
    size_t n = std::strlen(state().area);
    std::memset(state().area + n, ' ', size_t(SEARCH_TEXT_SIZE - 1) - n);
  }
  state().area[SEARCH_TEXT_SIZE - 1] = 0;
  state().first_search = false;
}

void show_case_mark() {
  if (state().prompt_window >= 0)
    print_in(state().prompt_window, 0, state().case_mark_column,
             state().ignoring_case ? CASE_MARK : "   ");
}

// Tab in the pop-up: the other way of comparing, for this search and the rest of the run.
int toggle_case(int) {
  state().ignoring_case = !state().ignoring_case;
  show_case_mark();
  return 0;  // no key for the field
}

uint8_t folded(uint8_t b, bool ignore_case) { return ignore_case ? uint8_t(std::toupper(b)) : b; }

// The cursor to the match found at `found` (on the window row it had), or, when nothing was
// found, the bell and the not-found text until a key.
int go_to_match(EditBuffer* eb, int found) {
  if (found < 0) {
    search_not_found();
    return 0;
  }
  cursor_to_offset(eb, found, eb->cursor_row);
  redraw_window(eb);
  place_window_cursor(eb);
  return 1;
}

}  // namespace

const char* last_search_text() { return state().area; }

void reset_search_text() { state() = SearchState{}; }

bool search_ignores_case() { return state().ignoring_case; }
void set_search_ignores_case(bool ignore) { state().ignoring_case = ignore; }

int find_match(const EditBuffer* eb, int offset, const char* pattern, bool ignore_case,
               int* match_end) {
  const auto* want = reinterpret_cast<const uint8_t*>(pattern);
  if (offset < 0 || offset > eb->length) return -1;
  const uint8_t* text = eb->text();
  for (const uint8_t* start = text + offset; *start != END_OF_TEXT; start++) {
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
      if (folded(*t, ignore_case) != folded(*s, ignore_case)) break;
      t++;
      s++;
    }
    if (!*s) {
      if (match_end) *match_end = int(t - text);
      return int(start - text);
    }
    if (*t == END_OF_TEXT) return -1;  // the rest of the text is shorter than the pattern
  }
  return -1;
}

int find_forward_from(const EditBuffer* eb, int offset, const char* pattern) {
  return find_match(eb, offset, pattern, false, nullptr);
}

int find_forward(const EditBuffer* eb, const char* pattern) {
  return find_forward_from(eb, eb->cursor_offset, pattern);
}

void cursor_to_offset(EditBuffer* eb, int offset, int row) {
  while (eb->cursor_offset < offset)
    if (cursor_right(eb)) break;
  while (eb->cursor_offset > offset)
    if (cursor_left(eb)) break;
  while (eb->cursor_row > row)
    if (scroll_down(eb) != 0) break;
  while (eb->cursor_row < row)
    if (scroll_up(eb) != 0) break;
}

void search_not_found() {
  textui_beep();
  show_status_entry(MSG_SEARCH_NOT_FOUND);
  read_key();
  show_status_entry(MSG_EDITOR_STATUS);
}

int editor_prompt(EditBuffer* eb, const EditorPrompt& p) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window_bounds(eb->window, &top, &left, &bottom, &right) != 0) return -1;
  const int popup = open_window(bottom, left, bottom, right, nullptr, WS_FIELD_STRIP, 0, 0,
                                COLOUR_SET_PLAIN, ' ');
  if (popup < 0) return -1;
  const int width = right - left + 1;
  print_at(0, 0, p.label);
  if (p.status) show_status(p.status);
  if (p.case_mark) {
    state().prompt_window = popup;
    state().case_mark_column = width - 3;
    show_case_mark();
    set_key_trap(KEY_TAB, toggle_case);
  }
  const int outer_abort = abort_key();
  set_abort_key(KEY_ESC);
  const int field_width = p.width > 0 ? p.width : width - 15;
  const int key = read_field(0, 12, p.area, p.picture, nullptr, nullptr, -1, -1, 0, field_width);
  set_abort_key(outer_abort);
  if (p.case_mark) {
    clear_key_trap(KEY_TAB);
    state().prompt_window = -1;
  }
  trim_trailing_blanks(p.area);
  close_window(popup);
  if (p.status) show_status_entry(MSG_EDITOR_STATUS);
  select_window(eb->window);
  return key;
}

char* search_field() {
  prepare_field();
  return state().area;
}

const char* search_field_picture() { return FIELD_PICTURE.data(); }

int search_text(EditBuffer* eb) {
  // Esc leaves the field as Enter does: the search goes on with what the field holds.
  EditorPrompt p;
  p.label = "Search for:";
  p.area = search_field();
  p.picture = FIELD_PICTURE.data();
  p.case_mark = true;
  p.status = SEARCH_PROMPT_STATUS;
  if (editor_prompt(eb, p) < 0) return -1;
  return go_to_match(
      eb, find_match(eb, eb->cursor_offset, state().area, state().ignoring_case, nullptr));
}

int search_next(EditBuffer* eb) {
  if (state().first_search || !state().area[0]) return search_text(eb);
  if (*eb->cursor_pos() == END_OF_TEXT) return go_to_match(eb, -1);
  return go_to_match(
      eb, find_match(eb, eb->cursor_offset + 1, state().area, state().ignoring_case, nullptr));
}

int go_to_line(EditBuffer* eb) {
  char digits[6];
  std::memset(digits, ' ', sizeof digits - 1);
  digits[sizeof digits - 1] = 0;
  EditorPrompt p;
  p.label = "Go to line:";
  p.area = digits;
  p.picture = "#####";
  p.width = 5;
  p.status = " The line's number, as R: counts it; Enter goes there, Esc stays.";
  const int key = editor_prompt(eb, p);
  if (key < 0) return -1;
  if (key == KEY_ESC || !digits[0]) {
    place_window_cursor(eb);
    return 0;
  }
  const long wanted = std::strtol(digits, nullptr, 10);
  const int32_t target = wanted < 1 ? 0 : int32_t(wanted - 1);
  const int row = eb->cursor_row;
  while (eb->cursor_line > target)
    if (cursor_up(eb) != 0) break;
  while (eb->cursor_line < target)
    if (cursor_down(eb) != 0) break;  // past the end: the last line
  line_home(eb);
  cursor_to_offset(eb, eb->cursor_offset, row);
  redraw_window(eb);
  place_window_cursor(eb);
  return 1;
}
