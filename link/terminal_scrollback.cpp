/*
 * Keeps the rows in a ring laid over separately allocated blocks: push() fills the slots in order,
 * then overwrites the oldest.
 */
#include "link/terminal_scrollback.h"

#include <cstring>

static_assert(SCROLLBACK_ROWS % Scrollback::BLOCK_ROWS == 0, "whole blocks");

Cell* Scrollback::slot(int i) const {
  return blocks_[size_t(i / BLOCK_ROWS)].get() + size_t(i % BLOCK_ROWS) * SCREEN_COLS;
}

void Scrollback::push(const Cell* row) {
  int at = first_;
  if (count_ < SCROLLBACK_ROWS) {
    at = count_++;
    if (at / BLOCK_ROWS == int(blocks_.size()))
      blocks_.emplace_back(new Cell[size_t(BLOCK_ROWS) * SCREEN_COLS]);
  } else {
    // at still holds the old first_, the slot to overwrite; the row after it is now the oldest.
    first_ = (first_ + 1) % SCROLLBACK_ROWS;
  }
  std::memcpy(slot(at), row, sizeof(Cell) * SCREEN_COLS);
}

const Cell* Scrollback::row(int i) const { return slot((first_ + i) % SCROLLBACK_ROWS); }

void Scrollback::clear() {
  blocks_.clear();
  first_ = count_ = 0;
}
