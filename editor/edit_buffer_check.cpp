// The invariant checks. Each one scans the text afresh, from its start, rather than trusting
// the counts it checks.
#include "editor/edit_buffer_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/out_of_memory.h"

namespace {

// The byte at `to` is not counted, so a cursor standing on a line end still belongs to the line
// which that byte ends.
int lines_in(const uint8_t* from, const uint8_t* to) {
  int n = 0;
  for (const uint8_t* p = from; p < to; p++)
    if (is_line_end(*p)) n++;
  return n;
}

}  // namespace

// Answers the first fault found. The order matters: the object, its sizes and its offsets are
// checked before the scans that read through them.
std::string edit_buffer_fault(const EditBuffer* eb, bool after_key) {
  if (!eb) return "no EditBuffer";
  if (eb->magic != EDIT_BUFFER_MAGIC) return "magic lost";
  if (eb->capacity < MIN_EDIT_CAPACITY || eb->capacity > MAX_EDIT_CAPACITY)
    return "capacity out of range";
  if (eb->storage.size() != size_t(eb->capacity) + EDIT_STORAGE_SLACK)
    return "storage is not capacity + " + std::to_string(EDIT_STORAGE_SLACK) + " bytes";
  // With the storage size known to be right, this bound keeps the read at end() below inside the
  // storage.
  if (eb->length > eb->capacity - 1)
    return "length " + std::to_string(eb->length) + " past capacity - 1";
  if (*eb->end() != END_OF_TEXT) return "no end-of-text byte at end";
  // Scans stop at the first end-of-text byte, so an earlier one would cut the text short although
  // `length` is right.
  if (std::memchr(eb->text(), END_OF_TEXT, eb->length)) return "end-of-text byte inside the text";
  if (eb->cursor_offset > eb->length) return "cursor past the end";
  if (eb->cursor_offset > eb->capacity - 1) return "cursor past capacity - 1";
  if (eb->top_offset > eb->length) return "top past the end";
  // Offset 0 is a line start with no byte before it, so it is not looked behind.
  if (eb->top_offset > 0 && !is_line_end(eb->text()[eb->top_offset - 1]))
    return "top is not a line start";
  const int line = lines_in(eb->text(), eb->cursor_pos());
  if (eb->cursor_line != line)
    return "cursor_line " + std::to_string(eb->cursor_line) + ", text says " + std::to_string(line);
  const uint8_t* start = eb->cursor_pos();
  while (start > eb->text() && !is_line_end(start[-1])) start--;
  if (eb->cursor_column != eb->cursor_pos() - start)
    return "cursor_column " + std::to_string(eb->cursor_column) + ", text says " +
           std::to_string(eb->cursor_pos() - start);
  const int top_line = lines_in(eb->text(), eb->top());
  if (eb->cursor_row != line - top_line)
    return "cursor_row " + std::to_string(eb->cursor_row) + ", view says " +
           std::to_string(line - top_line);
  // A text without a window has 0 rows, and its cursor row is not limited.
  if (after_key && eb->window_area.rows > 0 &&
      (eb->cursor_row < 0 || eb->cursor_row >= eb->window_area.rows))
    return "cursor row " + std::to_string(eb->cursor_row) + " outside the window";
  if (eb->insert_mode != 0 && eb->insert_mode != 1) return "insert_mode not 0 or 1";
  if (eb->show_marks != 0 && eb->show_marks != 1) return "show_marks not 0 or 1";
  // The table is filled from default_keys when the object is made; any entry changed later counts
  // as a fault.
  if (std::memcmp(eb->keys, default_keys, sizeof eb->keys) != 0) return "key table changed";
  if (!eb->undo) return "no undo history";
  return "";
}

#ifndef NDEBUG
void edit_buffer_assert(const EditBuffer* eb) {
  const std::string fault = edit_buffer_fault(eb, true);
  if (fault.empty()) return;
  give_terminal_back();
  // A null `eb` is itself reported as a fault, so the key is printed as 0 then.
  std::fprintf(stderr, "EditBuffer invariant broken after key %d: %s\n", eb ? eb->key : 0,
               fault.c_str());
  std::abort();
}
#endif
