// Typing. A line that already holds W - 1 bytes is re-wrapped before the character goes in,
// so typed lines stay within the window's width.
#include "editor/typing.h"

#include <cstdio>

#include "editor/commands.h"
#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/notes.h"
#include "editor/view.h"
#include "editor/wrap.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/popup.h"

namespace {

// Keys that come closer together than this belong to one burst (a paste, a held key).
constexpr int64_t BURST_GAP_US = 200000;

// True when a key is waiting, or arrives within `us`.
bool key_within(int64_t us) {
  const int64_t deadline = clock_now_us() + us;
  while (!key_waiting()) {
    if (clock_now_us() >= deadline) return false;
    if (!wait_serve(deadline)) return key_waiting() != 0;
  }
  return true;
}

// The characters a key of the burst would have typed.
int characters_of(const EditBuffer* eb, int key) {
  if (key == eb->keys[KEYS_TAB]) return eb->insert_mode ? 4 : 0;
  if (key == KEY_ENTER) return eb->insert_mode ? 1 : 0;
  if (key < 0 || key >= 256 || key == KEY_BACKSPACE || editor_key_entry(eb, key) >= 0) return 0;
  return is_reserved_byte(uint8_t(key)) ? 0 : 1;
}

// Re-wraps the cursor's line when it is full; true when it did.
bool wrap_if_full(EditBuffer* eb) {
  if (line_length(eb) < eb->window_area.width - 1) return false;
  rewrap_paragraph(eb);
  return true;
}

// Inserts ch at the cursor; false (text unchanged) when there is no room.
bool insert_at_cursor(EditBuffer* eb, uint8_t ch) {
  if (make_room(eb) != 0) return false;
  *eb->cursor_pos() = ch;
  if (ch == HARD_LINE_END) {
    cursor_down(eb);
    line_home(eb);
  } else {
    step_right(eb);
  }
  return true;
}

}  // namespace

bool typeable_char(uint8_t ch) { return !is_reserved_byte(ch); }

int edit_buffer_type_char(EditBuffer* eb) {
  if (eb->key == KEY_ENTER) eb->key = HARD_LINE_END;
  const uint8_t ch = uint8_t(eb->key);
  if (const char* why = reserved_char_note(ch)) {
    editor_bell_note(why);
    return 0;
  }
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
  if (const char* why = reserved_char_note(ch)) {
    editor_bell_note(why);
    return;
  }
  const bool wrapped = wrap_if_full(eb);
  const uint8_t here = *eb->cursor_pos();
  if (is_line_end(here) || here == END_OF_TEXT || eb->insert_mode) {
    if (!insert_at_cursor(eb, ch)) {
      if (wrapped) redraw_window(eb);  // the re-wrap itself changed the text
      place_window_cursor(eb);
      buffer_full_burst(eb, 1);
      return;
    }
    if (wrapped || ch == HARD_LINE_END)
      redraw_window(eb);
    else
      redraw_line(eb);
    note_control_char(eb->key);
    return;
  }
  // Overwrite mode over an ordinary character.
  const int row = eb->cursor_row, col = eb->cursor_column;
  *eb->cursor_pos() = ch;
  if (ch == HARD_LINE_END) {  // the character became a line end: the cursor starts the new line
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
  note_control_char(eb->key);
}

void buffer_full_message() {
  message_box("Edit buffer is full. Press any key to continue.", nullptr);
}

void buffer_full_count_message(long lost) {
  char status[80];
  std::snprintf(status, sizeof status, " %ld character%s did not fit into the text.", lost,
                lost == 1 ? "" : "s");
  message_box("Edit buffer is full. Press any key to continue.", status);
}

void buffer_full_burst(EditBuffer* eb, long lost) {
  // The rest of the burst would only dismiss the message unseen: it is taken here, and
  // counted, until the keys stop.
  while (key_within(BURST_GAP_US)) lost += characters_of(eb, read_key());
  buffer_full_count_message(lost);
}
