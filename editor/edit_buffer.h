// The one program text in memory and its primitive edits. The text is a single run of bytes
// ended by 0x1A, with no gap and no line table: every insertion or deletion moves the bytes
// behind it, and the cursor keeps its own line and column counts up to date, so that nothing
// ever has to scan the whole text to know where it is.
//
// Limits: appending keeps `length` at most capacity - 1, inserting at the cursor at most
// capacity - 2; the storage is capacity + 16 bytes, so the end-of-text byte always fits.
//
// Ownership, one rule: an EditBuffer is held by exactly one owning handle, an EditBufferPtr
// (make_edit_buffer, below) for a text without a window, or an EditorPtr (make_editor,
// editor_window.h) for one with its window; the handle's end ends the object and all it owns,
// so no caller frees one by hand and an early return leaks nothing. Every other EditBuffer*
// borrows. edit_buffer_new and edit_buffer_free are what the handle is made of.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/textui/screen.h"

constexpr uint16_t EDIT_BUFFER_MAGIC = 32583;  // 0x7F47
constexpr int EDIT_BUFFER_FULL = 99;           // result of appending or typing into a full text
constexpr int MIN_EDIT_CAPACITY = 2;
constexpr int MAX_EDIT_CAPACITY = 64512;  // the "64K" size
constexpr int EDIT_STORAGE_SLACK = 16;

constexpr uint8_t HARD_LINE_END = 0x0A;  // ended by the user, a file or the controller
constexpr uint8_t SOFT_LINE_END = 0x8A;  // a blank the editor broke the line at to fit the window
// A break the editor put into a line that had no blank to break at. It is for the screen only:
// it stands for no byte of the program, so joining removes it and the text as typed leaves it
// out. Like the soft line end it is made and removed only by re-wrapping.
constexpr uint8_t SCREEN_LINE_END = 0xA0;
constexpr uint8_t END_OF_TEXT = 0x1A;  // every scan stops at the first one

inline bool is_line_end(uint8_t b) {
  return b == HARD_LINE_END || b == SOFT_LINE_END || b == SCREEN_LINE_END;
}
// The bytes the text reserves: never typed, and replaced by "?" when they come in.
inline bool is_reserved_byte(uint8_t b) {
  return b == 0 || b == END_OF_TEXT || b == SOFT_LINE_END || b == SCREEN_LINE_END;
}

// Entries of the key table.
enum EditKeyEntry {
  KEYS_INSERT = 0,
  KEYS_F7 = 1,
  KEYS_MARKS = 2,
  KEYS_F9 = 3,
  KEYS_F10 = 4,
  KEYS_UP = 5,
  KEYS_DOWN = 6,
  KEYS_LEFT = 7,
  KEYS_RIGHT = 8,
  KEYS_WORD_LEFT = 9,
  KEYS_WORD_RIGHT = 10,
  KEYS_DELETE_LINE = 11,
  KEYS_SCROLL_DOWN = 12,
  KEYS_SCROLL_UP = 13,
  KEYS_PAGE_UP = 14,
  KEYS_PAGE_DOWN = 15,
  KEYS_HOME = 16,
  KEYS_END = 17,
  KEYS_ESC = 18,
  KEYS_TEXT_TOP = 19,
  KEYS_LAST_LINE = 20,
  KEYS_WINDOW_TOP = 21,
  KEYS_WINDOW_BOTTOM = 22,
  KEYS_TAB = 23,
  KEYS_MARK = 24,
  KEYS_COPY = 25,
  KEYS_CUT = 26,
  KEYS_PASTE = 27,
  KEYS_SEARCH = 28,
  KEYS_NONE = 29,
  EDIT_KEY_COUNT = 30
};
extern const int16_t default_keys[EDIT_KEY_COUNT];

// The editor window's cell area (the toolkit owns the cells): rows x width cells, each a
// character byte and a colour byte. The editor writes character bytes; block marking owns the
// colour bytes.
struct EditorArea {
  Cell* cells = nullptr;
  int rows = 0;
  int width = 80;  // W, the line width
  int normal_attr = 0x07;
  int highlight_attr = 0x70;
  int screen_top = 0, screen_left = 0;
};

// The undo history (editor/undo.cpp), ended by its own deleter there.
struct UndoHistory;
struct UndoHistoryEnd {
  void operator()(UndoHistory* h) const;
};

// Every position is an offset into the storage, kept once; the pointers are derived from the
// offsets by the functions below, so no edit has two records of one place to keep in step.
// The object owns its storage, clipboard, information-line text and undo history by value.
// Rows, lines and columns are 32-bit: a full text of short lines has more than 32767 of them.
struct EditBuffer {
  uint16_t magic = 0;
  int16_t reformat = 0;  // 1 when new: the first editor_run re-wraps the whole text
  // capacity + EDIT_STORAGE_SLACK bytes, zero-filled when the object is made and never
  // resized: the text is the first `length` bytes, the end-of-text byte right after them.
  std::vector<uint8_t> storage;
  uint16_t capacity = 0;
  uint16_t cursor_offset = 0;  // bytes before the cursor
  uint16_t length = 0;         // text bytes before the end-of-text byte
  uint16_t top_offset = 0;     // bytes before window row 0; always the start of a line
  int32_t cursor_row = 0;      // may leave the window for a moment, until the view follows
  int32_t cursor_line = 0;     // line ends (either kind) before the cursor
  int32_t cursor_column = 0;   // bytes between the start of the cursor's line and the cursor
  int window = -1;
  EditorArea window_area;
  int16_t insert_mode = 0;
  int16_t show_marks = 0;
  int key = 0;  // the key being processed
  int16_t quit = 0;
  int32_t anchor_offset = -1;  // where block marking began; -1 when none
  int32_t anchor_line = -1;
  int32_t anchor_column = -1;
  std::vector<uint8_t> clipboard;  // the last block copied or cut; empty when none
  int16_t keys[EDIT_KEY_COUNT] = {};
  FILE* output_file = nullptr;  // open while the text is written out
  // Set by whoever appends controller output: with the Tandem 4 / MDR product line feeds from
  // the controller are dropped.
  int16_t drop_line_feeds = 0;
  // The information line is formatted here: made with the window, as wide as it and its zero.
  std::vector<char> info_text;
  uint16_t replaced_bytes = 0;  // reserved bytes appended as "?" since the user was told
  std::unique_ptr<UndoHistory, UndoHistoryEnd> undo;

  uint8_t* text() { return storage.data(); }
  const uint8_t* text() const { return storage.data(); }
  uint8_t* cursor_pos() { return text() + cursor_offset; }
  const uint8_t* cursor_pos() const { return text() + cursor_offset; }
  uint8_t* end() { return text() + length; }  // the end-of-text byte
  const uint8_t* end() const { return text() + length; }
  uint8_t* top() { return text() + top_offset; }  // first byte of window row 0
  const uint8_t* top() const { return text() + top_offset; }
};

// Object and text.
// Null when the capacity is out of range; running out of memory ends the program.
EditBuffer* edit_buffer_new(int capacity);
void edit_buffer_free(EditBuffer* eb);  // the object, and with it all it owns
struct EditBufferFree {
  void operator()(EditBuffer* eb) const { edit_buffer_free(eb); }
};
using EditBufferPtr = std::unique_ptr<EditBuffer, EditBufferFree>;
// Empty when the capacity is out of range, as edit_buffer_new.
inline EditBufferPtr make_edit_buffer(int capacity) {
  return EditBufferPtr(edit_buffer_new(capacity));
}
void edit_buffer_clear(EditBuffer* eb);
void text_top(EditBuffer* eb);
// 0, or EDIT_BUFFER_FULL (the text unchanged; the caller tells the user with buffer_full_message).
// A reserved byte (0x00, 0x1A, 0x8A, 0xA0) is appended as "?" and counted in replaced_bytes,
// which the editor reports; Esc is dropped.
int edit_buffer_append(EditBuffer* eb, int byte);

// The text as typed: its bytes with the breaks made for the screen only left out, so that no
// word is split where the editor broke a line without a blank. Hard line ends (0x0A) and soft
// line ends at blanks (0x8A) stay as they are, for the reader to turn into what its output
// needs, except a soft line end inside a remark (from ';' to the line end) or a quoted text
// ("..."), which is the blank it was typed as. Writes at most `room` bytes to `out`, then the
// end-of-text byte when there is room
// for it, and answers the number of text bytes written. Download, Save, Export and Print send
// this text.
size_t edit_buffer_text_as_typed(const EditBuffer* eb, uint8_t* out, size_t room);

// Empties the text and takes the bytes of an editor's own text (another EditBuffer's, carried
// over when the size or the width changes) as they stand, without breaking lines: the first
// editor_run re-wraps them for this window. Breaks for the screen only are left out; at most
// capacity - 1 bytes are taken. Answers how many of the n bytes were taken (all but the
// screen breaks fit when it is n).
size_t edit_buffer_load_own_text(EditBuffer* eb, const uint8_t* bytes, size_t n);

// Primitive edits at the cursor; the cursor fields do not change.
int make_room(EditBuffer* eb);  // 0, or 1 when the text is full
void delete_char(EditBuffer* eb);
int insert_block(EditBuffer* eb, const uint8_t* source, int n);  // 0 or -1
// Removes `count` bytes at the cursor in one move (none of them the end-of-text byte).
void delete_bytes(EditBuffer* eb, int count);
