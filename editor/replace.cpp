// Replace: the two questions in the search's pop-up, then each match in turn with its answer.
// A replacement goes in as a paste does (the match's bytes out, the new ones in, the paragraph
// re-wrapped), so the text stays wrapped and the cursor's counts stay true.
#include "editor/replace.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/editor_run.h"
#include "editor/notes.h"
#include "editor/search.h"
#include "editor/typing.h"
#include "editor/undo.h"
#include "editor/wrap.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/status_line.h"

namespace {

// What the replace keeps for the run: the last replacement.
struct ReplaceState {
  char area[REPLACE_TEXT_SIZE] = {};
  bool first_replace = true;
};
ReplaceState& state() {
  static ReplaceState s;
  return s;
}

constexpr const char* PATTERN_STATUS =
    " Text to replace; Enter goes on, Esc stops.  Tab: upper and lower case alike.";
constexpr const char* REPLACEMENT_STATUS =
    " What replaces it (nothing: the text goes), Enter goes on, Esc stops.";
constexpr const char* ASK_STATUS =
    " Replace it?  Y yes   N no, the next one   A this and all the rest   Esc stop";

// The previous replacement stands in the field, followed by blanks to the field's end.
void prepare_replacement() {
  char* area = state().area;
  if (state().first_replace) {
    std::memset(area, ' ', REPLACE_TEXT_SIZE - 1);
  } else {
    size_t n = std::strlen(area);
    std::memset(area + n, ' ', size_t(REPLACE_TEXT_SIZE - 1) - n);
  }
  area[REPLACE_TEXT_SIZE - 1] = 0;
  state().first_replace = false;
}

// The colour of the match's cells, from the cursor (on its first byte) on.
void colour_match(EditBuffer* eb, int start, int end, int attr) {
  EditorArea& a = eb->window_area;
  if (!a.cells || a.rows <= 0 || a.width <= 0) return;
  if (eb->cursor_row < 0 || eb->cursor_row >= a.rows) return;
  const int total = a.rows * a.width;
  int cell = eb->cursor_row * a.width + eb->cursor_column;
  for (int i = start; i < end && cell < total; i++) {
    if (is_line_end(eb->text()[i])) {
      cell = (cell / a.width + 1) * a.width;
      continue;
    }
    a.cells[cell++].attr = uint8_t(attr);
  }
  const int last_row = (cell > 0 ? cell - 1 : 0) / a.width;
  window_show_area(eb->window, eb->cursor_row, last_row < a.rows ? last_row : a.rows - 1);
}

enum class Answer { yes, no, all, stop };

Answer ask(EditBuffer* eb) {
  if (before_key_hook) before_key_hook(eb);  // the information line shows where the match is
  show_status(ASK_STATUS);
  for (;;) {
    switch (read_key()) {
      case 'y':
      case 'Y':
        return Answer::yes;
      case 'n':
      case 'N':
        return Answer::no;
      case 'a':
      case 'A':
        return Answer::all;
      case KEY_ESC:
        return Answer::stop;
      default:
        break;  // only the four answers count
    }
  }
}

// The match at the cursor (start..end) replaced; false, and nothing changed, when the text
// would not hold the result.
bool replace_here(EditBuffer* eb, int start, int end, const std::string& with) {
  const long result = long(eb->length) - (end - start) + long(with.size());
  if (result >= long(eb->capacity) - 1) return false;  // the rule of typing and pasting
  delete_bytes(eb, end - start);
  if (with.empty()) {
    rewrap_paragraph(eb);
    return true;
  }
  insert_block(eb, reinterpret_cast<const uint8_t*>(with.data()), int(with.size()));
  rewrap_inserted(eb, int(with.size()));
  return true;
}

// A: the match at the cursor (start..end) and every later one, in one pass over the text, which
// is then re-wrapped once from the first replacement through the paragraph of the last; the
// cursor ends after the last. Stops before the first replacement that would not fit (*full).
int replace_rest(EditBuffer* eb, int start, int end, const std::string& pattern, bool ignore_case,
                 const std::string& with, bool* full) {
  const int first = start;
  const char* text = reinterpret_cast<const char*>(eb->text());
  std::string out(text, size_t(first));
  long length = eb->length;
  int from = first, count = 0;
  size_t after_last = out.size();
  while (start >= 0) {
    const long result = length - (end - start) + long(with.size());
    if (result >= long(eb->capacity) - 1) {
      *full = true;
      break;
    }
    out.append(text + from, size_t(start - from));
    out += with;
    after_last = out.size();
    from = end;
    length = result;
    count++;
    start = find_match(eb, end, pattern.c_str(), ignore_case, &end);  // the old text's rest
  }
  out.append(text + from, size_t(eb->length - from));
  std::memcpy(eb->text(), out.data(), out.size());
  eb->length = uint16_t(out.size());
  *eb->end() = END_OF_TEXT;
  place_cursor_at(eb, first, eb->top_offset);
  rewrap_inserted(eb, int(after_last) - first);
  return count;
}

}  // namespace

const char* last_replacement() { return state().area; }

void reset_replacement() { state() = ReplaceState{}; }

int replace_text(EditBuffer* eb) {
  EditorPrompt p;
  p.label = "Replace:";
  p.area = search_field();
  p.picture = search_field_picture();
  p.case_mark = true;
  p.status = PATTERN_STATUS;
  int key = editor_prompt(eb, p);
  if (key < 0) return -1;
  if (key == KEY_ESC || !p.area[0]) return 0;
  const std::string pattern = p.area;

  prepare_replacement();
  EditorPrompt q;
  q.label = "With:";
  q.area = state().area;
  q.picture = search_field_picture();
  q.status = REPLACEMENT_STATUS;
  key = editor_prompt(eb, q);
  if (key < 0) return -1;
  if (key == KEY_ESC) return 0;
  const std::string with = state().area;
  for (char c : with)
    if (const char* why = reserved_char_note(uint8_t(c))) {
      editor_bell_note(why);
      return 0;
    }

  const int row = eb->cursor_row;
  const bool ignore_case = search_ignores_case();
  int offset = eb->cursor_offset, replaced = 0;
  bool any = false, full = false;
  for (;;) {
    int end = 0;
    const int start = find_match(eb, offset, pattern.c_str(), ignore_case, &end);
    if (start < 0) break;
    any = true;
    cursor_to_offset(eb, start, row);
    redraw_window(eb);
    colour_match(eb, start, end, eb->window_area.highlight_attr);
    place_window_cursor(eb);
    const Answer answer = ask(eb);
    colour_match(eb, start, end, eb->window_area.normal_attr);
    if (answer == Answer::stop) break;
    if (answer == Answer::no) {
      offset = end;
      continue;
    }
    edit_buffer_mark_step(eb);  // this replacement, or all the rest, is a step of its own
    if (answer == Answer::all) {
      replaced += replace_rest(eb, start, end, pattern, ignore_case, with, &full);
      edit_buffer_mark_step(eb);
      break;
    }
    if (!replace_here(eb, start, end, with)) {
      full = true;
      break;
    }
    replaced++;
    offset = eb->cursor_offset;
    edit_buffer_mark_step(eb);
  }
  show_status_entry(MSG_EDITOR_STATUS);
  if (!any) {
    search_not_found();
    return 0;
  }
  cursor_to_offset(eb, eb->cursor_offset, row);
  redraw_window(eb);
  place_window_cursor(eb);
  if (full) buffer_full_message();
  char note[48];
  std::snprintf(note, sizeof note, " %d replaced.", replaced);
  editor_note(note);
  return replaced;
}
