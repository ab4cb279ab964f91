// The text storage and its primitive edits: making, emptying, appending received bytes,
// making room at the cursor, deleting and inserting blocks. All of them keep the end-of-text
// byte right behind the text and never write past capacity + 16 bytes.
#include "editor/edit_buffer.h"

#include <cstring>
#include <memory>

#include "editor/cursor.h"
#include "editor/undo.h"
#include "platform/textui/keys.h"

// clang-format off
const int16_t default_keys[EDIT_KEY_COUNT] = {
    KEY_INS, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_UP,
    KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_D,
    KEY_CTRL_Z, KEY_CTRL_W, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END,
    KEY_ESC, KEY_CTRL_PGUP, KEY_CTRL_PGDN, KEY_CTRL_HOME, KEY_CTRL_END, KEY_TAB,
    KEY_ALT_M, KEY_ALT_C, KEY_ALT_X, KEY_ALT_P, KEY_ALT_S, 0,
};
// clang-format on

EditBuffer* edit_buffer_new(int capacity) {
  // The capacity is fixed here: no edit ever asks for more of the storage.
  if (capacity < MIN_EDIT_CAPACITY || capacity > MAX_EDIT_CAPACITY) return nullptr;
  auto eb = std::make_unique<EditBuffer>();
  eb->storage.assign(size_t(capacity) + EDIT_STORAGE_SLACK, 0);
  eb->capacity = uint16_t(capacity);
  eb->text()[0] = END_OF_TEXT;
  std::memcpy(eb->keys, default_keys, sizeof eb->keys);
  eb->reformat = 1;
  eb->magic = EDIT_BUFFER_MAGIC;
  undo_attach(eb.get());
  return eb.release();
}

void edit_buffer_free(EditBuffer* eb) {
  if (!eb) return;
  eb->magic = 0;
  delete eb;  // what it owns ends with it
}

void edit_buffer_clear(EditBuffer* eb) {
  eb->insert_mode = 1;
  eb->length = eb->top_offset = eb->cursor_offset = 0;
  eb->cursor_column = eb->cursor_row = eb->cursor_line = 0;
  eb->text()[0] = END_OF_TEXT;
}

void text_top(EditBuffer* eb) {
  eb->cursor_column = eb->cursor_row = eb->cursor_line = 0;
  eb->top_offset = eb->cursor_offset = 0;
}

int make_room(EditBuffer* eb) {
  if (eb->length + 1 >= eb->capacity - 1) return 1;
  uint8_t* at = eb->cursor_pos();
  std::memmove(at + 1, at, size_t(eb->length - eb->cursor_offset) + 1);
  eb->length++;
  return 0;
}

void delete_bytes(EditBuffer* eb, int count) {
  if (count <= 0) return;
  uint8_t* at = eb->cursor_pos();
  std::memmove(at, at + count, size_t(eb->length - eb->cursor_offset - count) + 1);
  eb->length = uint16_t(eb->length - count);
}

void delete_char(EditBuffer* eb) {
  uint8_t* at = eb->cursor_pos();
  const uint8_t b = *at;
  if (b == END_OF_TEXT) return;
  if ((b == HARD_LINE_END || b == SOFT_LINE_END) && eb->cursor_column > 0) {
    *at = ' ';  // joins the two lines with a blank between them
    return;
  }
  // A break for the screen only stands for no byte: the lines join as they were typed.
  delete_bytes(eb, 1);
}

int insert_block(EditBuffer* eb, const uint8_t* source, int n) {
  if (!source || source[0] == 0) return -1;
  if (n < 0 || n + eb->length >= eb->capacity - 1) return -1;
  // An end-of-text byte inside the text would hide everything after it from every scan.
  if (std::memchr(source, END_OF_TEXT, size_t(n))) return -1;
  uint8_t* at = eb->cursor_pos();
  std::memmove(at + n, at, size_t(eb->length - eb->cursor_offset) + 1);
  std::memcpy(at, source, size_t(n));
  eb->length = uint16_t(eb->length + n);
  return 0;
}

namespace {

// Appending assumes the cursor at the end of the text; a caller that left it elsewhere gets it
// moved there, so the counts stay true.
void cursor_to_end(EditBuffer* eb) {
  if (eb->cursor_offset != eb->length) place_cursor_at(eb, eb->length, eb->top_offset);
}

void put_at_end(EditBuffer* eb, uint8_t b) {
  uint8_t* end = eb->end();
  end[0] = b;
  end[1] = END_OF_TEXT;
  eb->length++;
  eb->cursor_offset++;
  if (is_line_end(b)) {
    eb->cursor_column = 0;
    eb->cursor_line++;
    eb->cursor_row++;
  } else {
    eb->cursor_column++;
  }
}

}  // namespace

int edit_buffer_append(EditBuffer* eb, int byte) {
  uint8_t b = uint8_t(byte);
  if (b == 27) return 0;  // Esc means nothing in a program
  if (eb->drop_line_feeds && b == 10) return 0;
  if (b == 13) b = 10;
  // A reserved byte taken as it is would end the text, or become a line break that the next
  // re-wrap removes: it comes in as "?", and the editor says how many did.
  const bool reserved = is_reserved_byte(b);
  if (reserved) b = '?';
  cursor_to_end(eb);

  const int width = eb->window_area.width;
  bool break_before = false;
  if (!is_line_end(b) && eb->cursor_column >= width - 1) {
    // Break the full last line at its last blank within the last W - 2 characters, unless
    // only blanks lie between that blank and the start of the line.
    const int reach = eb->cursor_column < width - 2 ? eb->cursor_column : width - 2;
    uint8_t* end = eb->end();
    int k = 1;
    while (k <= reach && end[-k] != ' ') k++;
    if (k <= reach) {
      int j = k + 1;
      while (j <= reach && end[-j] == ' ') j++;
      if (j <= reach) {
        // The editor's break, as typing makes it: the line stays one line as it came.
        end[-(j - 1)] = SOFT_LINE_END;
        eb->cursor_column = j - 2;
        eb->cursor_line++;
        eb->cursor_row++;
      } else {
        break_before = true;
      }
    } else {
      break_before = true;
    }
  }
  if (eb->length >= eb->capacity - 1 || (break_before && eb->length >= eb->capacity - 2)) {
    return EDIT_BUFFER_FULL;
  }
  if (break_before) put_at_end(eb, SCREEN_LINE_END);  // no blank to break at: the screen's only
  put_at_end(eb, b);
  if (reserved && eb->replaced_bytes < UINT16_MAX) eb->replaced_bytes++;
  return 0;
}

size_t edit_buffer_text_as_typed(const EditBuffer* eb, uint8_t* out, size_t room) {
  size_t n = 0;
  // Within one line of the output: after a ';' (a remark) or inside a quoted text.
  bool remark = false, quoted = false;
  for (const uint8_t *p = eb->text(), *end = eb->end(); p < end && n < room; p++) {
    uint8_t b = *p;
    if (b == SCREEN_LINE_END) continue;
    // A remark or a quoted text that the editor wrapped is one line as typed: as a line end
    // its rest would reach the controller as commands, or split the text in two.
    if (b == SOFT_LINE_END && (remark || quoted)) b = ' ';
    if (b == SOFT_LINE_END || b == HARD_LINE_END) {
      remark = quoted = false;
    } else if (b == ';' && !quoted) {
      remark = true;
    } else if (b == '"' && !remark) {
      quoted = !quoted;
    }
    out[n++] = b;
  }
  if (n < room) out[n] = END_OF_TEXT;
  return n;
}

size_t edit_buffer_load_own_text(EditBuffer* eb, const uint8_t* bytes, size_t n) {
  edit_buffer_clear(eb);
  size_t taken = 0;
  for (; taken < n && eb->length < eb->capacity - 1; taken++) {
    const uint8_t b = bytes[taken];
    // Breaks for the screen only are made afresh for the new width.
    if (b == SCREEN_LINE_END) continue;
    eb->text()[eb->length++] = is_reserved_byte(b) && b != SOFT_LINE_END ? '?' : b;
  }
  *eb->end() = END_OF_TEXT;
  text_top(eb);
  return taken;
}
