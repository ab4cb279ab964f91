// The undo history: steps found by comparing the text with a copy taken at the last step. A
// step holds one changed run: `removed` bytes that stood at `offset` and the `inserted` bytes
// that stand there now. Applying a step backwards or forwards changes text and copy alike, so
// the copy always equals the text right after a step.
#include "editor/undo.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "editor/cursor.h"

namespace {

constexpr size_t MAX_STEPS = 10000;

struct UndoStep {
  uint16_t offset = 0;
  uint16_t removed = 0;   // the bytes as they were, first in `bytes`
  uint16_t inserted = 0;  // the bytes as they are, after them
  uint16_t cursor_before = 0, cursor_after = 0;
  uint16_t top_before = 0, top_after = 0;  // the view's first byte, so that it comes back too
  std::vector<uint8_t> bytes;              // removed + inserted of them
};

}  // namespace

struct UndoHistory {
  std::vector<uint8_t> copy;  // the text as of the last step: as large as the text's storage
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

void drop_redo(UndoHistory* h) {
  while (h->steps.size() > h->applied) {
    h->stored -= h->steps.back().bytes.size();
    h->steps.pop_back();
  }
}

void keep_budget(UndoHistory* h) {
  while (h->steps.size() > 1 && (h->steps.size() > MAX_STEPS || h->stored > h->budget)) {
    h->stored -= h->steps.front().bytes.size();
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

void commit(EditBuffer* eb) {
  UndoHistory* h = eb->undo.get();
  h->run = UNDO_RUN_NONE;
  const size_t old_n = h->copy_length, new_n = eb->length;
  const size_t shorter = std::min(old_n, new_n);
  const uint8_t* a = h->copy.data();
  const uint8_t* b = eb->text();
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
  const size_t removed = old_n - prefix - suffix, inserted = new_n - prefix - suffix;
  UndoStep s;
  s.offset = uint16_t(prefix);
  s.removed = uint16_t(removed);
  s.inserted = uint16_t(inserted);
  s.cursor_before = h->cursor_before;
  s.cursor_after = eb->cursor_offset;
  s.top_before = h->top_before;
  s.top_after = eb->top_offset;
  s.bytes.reserve(removed + inserted);
  s.bytes.assign(a + prefix, a + prefix + removed);
  s.bytes.insert(s.bytes.end(), b + prefix, b + prefix + inserted);
  drop_redo(h);
  h->stored += s.bytes.size();
  h->steps.push_back(std::move(s));
  h->applied++;
  keep_budget(h);
  splice(h->copy.data(), &h->copy_length, prefix, removed, b + prefix, inserted);
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
}

// The cursor to the change and the view as it was then; the view then follows the cursor.
void put_cursor(EditBuffer* eb, uint16_t offset, uint16_t top) {
  place_cursor_at(eb, offset, top);
  eb->undo->cursor_before = eb->cursor_offset;
  eb->undo->top_before = eb->top_offset;
}

// Applies step s backwards (undo) or forwards: `old_n` bytes at its offset become `n` bytes
// from `src`, in the text and its copy alike; the text's end-of-text byte moves with them.
void apply_step(EditBuffer* eb, const UndoStep& s, size_t old_n, const uint8_t* src, size_t n) {
  UndoHistory* h = eb->undo.get();
  splice(eb->text(), &eb->length, s.offset, old_n, src, n);
  splice(h->copy.data(), &h->copy_length, s.offset, old_n, src, n);
  *eb->end() = END_OF_TEXT;
}

}  // namespace

void UndoHistoryEnd::operator()(UndoHistory* h) const { delete h; }

void undo_attach(EditBuffer* eb) {
  auto h = std::unique_ptr<UndoHistory, UndoHistoryEnd>(new UndoHistory());
  h->copy.assign(eb->storage.size(), 0);
  h->budget = size_t(eb->capacity) * 2;
  std::memcpy(h->copy.data(), eb->text(), size_t(eb->length) + 1);
  h->copy_length = eb->length;
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
  eb->undo = std::move(h);
}

void edit_buffer_mark_step(EditBuffer* eb) {
  if (eb) commit(eb);
}

void edit_buffer_forget_steps(EditBuffer* eb) {
  if (!eb) return;
  UndoHistory* h = eb->undo.get();
  h->steps.clear();
  h->applied = 0;
  h->stored = 0;
  h->run = UNDO_RUN_NONE;
  std::memcpy(h->copy.data(), eb->text(), size_t(eb->length) + 1);
  h->copy_length = eb->length;
  h->cursor_before = eb->cursor_offset;
  h->top_before = eb->top_offset;
}

int edit_buffer_undo(EditBuffer* eb) {
  if (!eb) return 1;
  commit(eb);
  UndoHistory* h = eb->undo.get();
  if (h->applied == 0) return 1;
  const UndoStep& s = h->steps[--h->applied];
  apply_step(eb, s, s.inserted, s.bytes.data(), s.removed);
  put_cursor(eb, s.cursor_before, s.top_before);
  return 0;
}

int edit_buffer_redo(EditBuffer* eb) {
  if (!eb) return 1;
  commit(eb);
  UndoHistory* h = eb->undo.get();
  if (h->applied >= h->steps.size()) return 1;
  const UndoStep& s = h->steps[h->applied++];
  apply_step(eb, s, s.removed, s.bytes.data() + s.removed, s.inserted);
  put_cursor(eb, s.cursor_after, s.top_after);
  return 0;
}

size_t edit_buffer_undo_count(const EditBuffer* eb) { return eb ? eb->undo->applied : 0; }

size_t edit_buffer_redo_count(const EditBuffer* eb) {
  return eb ? eb->undo->steps.size() - eb->undo->applied : 0;
}

size_t edit_buffer_steps_dropped(const EditBuffer* eb) { return eb ? eb->undo->dropped : 0; }

void undo_before_key(EditBuffer* eb, UndoRun run) {
  if (run == UNDO_RUN_NONE || run != eb->undo->run) commit(eb);
}

void undo_after_key(EditBuffer* eb, UndoRun run) {
  if (run == UNDO_RUN_NONE)
    commit(eb);
  else
    eb->undo->run = run;
}
