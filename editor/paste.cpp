// Bracketed paste. The pasted characters are gathered first, the text is changed once.
#include "editor/paste.h"

#include <string>

#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/notes.h"
#include "editor/typing.h"
#include "editor/wrap.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"

namespace {

// The text byte(s) of one pasted character.
void add_char(std::string& out, int key, long* replaced) {
  if (key == KEY_ENTER || key == KEY_CTRL_ENTER) {
    out.push_back(char(HARD_LINE_END));
  } else if (key == KEY_TAB) {
    out.append(4, ' ');  // as the Tab key types it
  } else if (key == KEY_ESC) {
    // Esc means nothing in a program (and a terminal sends none inside a paste).
  } else if (key >= 0 && key < 256) {
    uint8_t ch = uint8_t(key);
    if (is_reserved_byte(ch)) {
      ch = '?';
      ++*replaced;
    }
    out.push_back(char(ch));
  }
}

}  // namespace

long paste_text(EditBuffer* eb, const uint8_t* bytes, size_t n) {
  std::string text;
  long replaced = 0;
  long lost = 0;
  for (size_t i = 0; i < n; i++) {
    if (bytes[i] == 13 && i + 1 < n && bytes[i + 1] == 10) continue;  // CR LF is one line end
    if (text.size() >= eb->capacity) {
      lost++;
      continue;
    }
    add_char(text, bytes[i], &replaced);
  }
  // insert_block keeps length below capacity - 1, as typing does.
  const long room = long(eb->capacity) - 2 - long(eb->length);
  long take = long(text.size());
  if (take > room) {
    lost += take - (room > 0 ? room : 0);
    take = room > 0 ? room : 0;
  }
  if (take > 0 && insert_block(eb, reinterpret_cast<const uint8_t*>(text.data()), int(take)) == 0)
    rewrap_inserted(eb, int(take));
  redraw_window(eb);
  place_window_cursor(eb);
  if (replaced > 0) {
    eb->replaced_bytes = uint16_t(eb->replaced_bytes + replaced);
    note_replaced_bytes(eb);
  }
  if (lost > 0) buffer_full_count_message(lost);
  return lost;
}

void editor_bracketed_paste(EditBuffer* eb) {
  std::string keys;
  for (;;) {
    const int key = read_key();
    if (key == KEY_PASTE_END) break;
    // Only characters come inside a paste; anything else (a paste begun twice) is left out.
    if (key >= 0 && key < 256) keys.push_back(char(key));
  }
  paste_text(eb, reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
}
