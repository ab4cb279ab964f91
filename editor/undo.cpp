// The undo history: steps found by comparing the text with a copy taken at the last step. A
// step holds one changed run: `removed` bytes that stood at `offset` and the `inserted` bytes
// that stand there now. Applying a step backwards or forwards changes text and copy alike, so
// the copy always equals the text right after a step.
#include "editor/undo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "editor/cursor.h"

namespace {

constexpr size_t MAX_STEPS = 10000;

struct UndoStep {
  uint16_t offset = 0;
  uint16_t removed = 0;   // the bytes as they were, first in `bytes`
  uint16_t inserted = 0;  // the bytes as they are, after them
  uint16_t cursor_before = 0, cursor_after = 0;
  uint16_t top_before = 0, top_after = 0;  // the view's first byte, so that it comes back too
  uint8_t* bytes = nullptr;
};

}  // namespace

struct UndoHistory {
  uint8_t* copy = nullptr;  // the text as of the last step
  uint16_t copy_length = 0;
  std::deque<UndoStep> steps;  // oldest first
  size_t applied = 0;          // steps[0, applied) are in the text; the rest can be redone
  size_t stored = 0;           // bytes held by all steps
  size_t budget = 0;
  size_t dropped = 0;
  UndoRun run = UNDO_RUN_NONE;  // the open run, if any
  uint16_t cursor_before = 0;   // where the cursor stood when the open step began
  uint16_t top_before = 0;      // and where the view began
};

namespace {

void free_step(UndoHistory* h, UndoStep& s) {
  h->stored -= size_t(s.removed) + s.inserted;
  std::free(s.bytes);
  s.bytes = nullptr;
}

void drop_redo(UndoHistory* h) {
  while (h->steps.size() > h->applied) {
    free_step(h, h->steps.back());
    h->steps.pop_back();
  }
}

void keep_budget(UndoHistory* h) {
  while (h->steps.size() > 1 && (h->steps.size() > MAX_STEPS || h->stored > h->budget)) {
    free_step(h, h->steps.front());
    h->steps.pop_front();
    h->applied--;
    h->dropped++;
  }
}

// Replaces `old_n` bytes at `offset` of a run of `*length` bytes (end-of-text byte after it)
// by `n` new ones.
void splice(uint8_t* base, uint16_t* length, size_t offset, size_t old_n, const uint8_t* src,
            size_t n) {
  std::memmove(base + offset + n, base + offset + old_n, size_t(*length) - offset - old_n + 1);
  std::memcpy(base + offset, src, n);
  *length = uint16_t(*length - old_n + n);
}

// The text's own fields after a splice of its bytes.
void text_spliced(EditBuffer* eb, uint16_t length) {
  eb->length = length;
  eb->end = eb->text + length;
  *eb->end = END_OF_TEXT;
}

void commit(EditBuffer* eb) {
  UndoHistory* h = eb->undo;
  if (!h) return;
  h->run = UNDO_RUN_NONE;
  const size_t old_n = h->copy_length, new_n = eb->length;
  const size_t shorter = std::min(old_n, new_n);
  const uint8_t* a = h->copy;
  const uint8_t* b = eb->text;
  // Every key compares the whole text: in blocks, with memcmp, then byte by byte.
  if (old_n == new_n && std::memcmp(a, b, new_n) == 0) {
    h->cursor_before = eb->cursor_offset;
    h->top_before = eb->top_offset;
    return;
  }
  constexpr size_t BLOCK = 64;
  size_t prefix = 0;
  while (prefix + BLOCK <= shorter && std::memcmp(a + prefix, b + prefix, BLOCK) == 0)
    prefix += BLOCK;
  while (prefix < shorter && a[prefix] == b[prefix]) prefix++;
  size_t suffix = 0;
  while (suffix + BLOCK <= shorter - prefix &&
         std::memcmp(a + old_n - suffix - BLOCK, b + new_n - suffix - BLOCK, BLOCK) == 0)
    suffix += BLOCK;
  while (suffix < shorter - prefix && a[old_n - 1 - suffix] == b[new_n - 1 - suffix]) suffix++;
  UndoStep s;
  s.offset = uint16_t(prefix);
  s.removed = uint16_t(old_n - prefix - suffix);
  s.inserted = uint16_t(new_n - prefix - suffix);
  s.cursor_before = h->cursor_before;
  s.cursor_after = eb->cursor_offset;
  s.top_before = h->top_before;
  s.top_after = eb->top_offset;
  const size_t n = size_t(s.removed) + s.inserted;
  s.bytes = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  drop_redo(h);
  if (s.bytes) {
    std::memcpy(s.bytes, a + prefix, s.removed);
    std::memcpy(s.bytes + s.removed, b + prefix, s.inserted);
    h->steps.push_back(s);
    h->applied++;
    h->stored += n;
    keep_budget(h);
  } else {
    // No memory for the step: what came before it can no longer be undone.
    while (!h->steps.empty()) {
      free_step(h, h->steps.front());
      h->steps.pop_front();
      h->dropped++;
    }
    h->applied = 0;
  }
  splice(h->copy, &h->copy_length, prefix, s.removed, b + prefix, s.inserted);
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
}

// The cursor to the change and the view as it was then; the view then follows the cursor.
void put_cursor(EditBuffer* eb, uint16_t offset, uint16_t top) {
  place_cursor_at(eb, offset, top);
  eb->undo->cursor_before = eb->cursor_offset;
  eb->undo->top_before = eb->top_offset;
}

}  // namespace

bool undo_attach(EditBuffer* eb) {
  auto* h = new (std::nothrow) UndoHistory();
  if (!h) return false;
  h->copy = static_cast<uint8_t*>(std::calloc(size_t(eb->capacity) + EDIT_STORAGE_SLACK, 1));
  if (!h->copy) {
    delete h;
    return false;
  }
  h->budget = size_t(eb->capacity) * 2;
  std::memcpy(h->copy, eb->text, size_t(eb->length) + 1);
  h->copy_length = eb->length;
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
  eb->undo = h;
  return true;
}

void undo_detach(EditBuffer* eb) {
  UndoHistory* h = eb->undo;
  if (!h) return;
  for (UndoStep& s : h->steps) std::free(s.bytes);
  std::free(h->copy);
  delete h;
  eb->undo = nullptr;
}

void edit_buffer_mark_step(EditBuffer* eb) {
  if (eb) commit(eb);
}

void edit_buffer_forget_steps(EditBuffer* eb) {
  UndoHistory* h = eb ? eb->undo : nullptr;
  if (!h) return;
  for (UndoStep& s : h->steps) std::free(s.bytes);
  h->steps.clear();
  h->applied = 0;
  h->stored = 0;
  h->run = UNDO_RUN_NONE;
  std::memcpy(h->copy, eb->text, size_t(eb->length) + 1);
  h->copy_length = eb->length;
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
}

int edit_buffer_undo(EditBuffer* eb) {
  if (!eb || !eb->undo) return 1;
  commit(eb);
  UndoHistory* h = eb->undo;
  if (h->applied == 0) return 1;
  const UndoStep& s = h->steps[--h->applied];
  uint16_t length = eb->length;
  splice(eb->text, &length, s.offset, s.inserted, s.bytes, s.removed);
  text_spliced(eb, length);
  splice(h->copy, &h->copy_length, s.offset, s.inserted, s.bytes, s.removed);
  put_cursor(eb, s.cursor_before, s.top_before);
  return 0;
}

int edit_buffer_redo(EditBuffer* eb) {
  if (!eb || !eb->undo) return 1;
  commit(eb);
  UndoHistory* h = eb->undo;
  if (h->applied >= h->steps.size()) return 1;
  const UndoStep& s = h->steps[h->applied++];
  uint16_t length = eb->length;
  splice(eb->text, &length, s.offset, s.removed, s.bytes + s.removed, s.inserted);
  text_spliced(eb, length);
  splice(h->copy, &h->copy_length, s.offset, s.removed, s.bytes + s.removed, s.inserted);
  put_cursor(eb, s.cursor_after, s.top_after);
  return 0;
}

size_t edit_buffer_undo_count(const EditBuffer* eb) {
  return eb && eb->undo ? eb->undo->applied : 0;
}

size_t edit_buffer_redo_count(const EditBuffer* eb) {
  return eb && eb->undo ? eb->undo->steps.size() - eb->undo->applied : 0;
}

size_t edit_buffer_steps_dropped(const EditBuffer* eb) {
  return eb && eb->undo ? eb->undo->dropped : 0;
}

void undo_before_key(EditBuffer* eb, UndoRun run) {
  UndoHistory* h = eb->undo;
  if (!h) return;
  if (run == UNDO_RUN_NONE || run != h->run) commit(eb);
}

void undo_after_key(EditBuffer* eb, UndoRun run) {
  UndoHistory* h = eb->undo;
  if (!h) return;
  if (run == UNDO_RUN_NONE)
    commit(eb);
  else
    h->run = run;
}
