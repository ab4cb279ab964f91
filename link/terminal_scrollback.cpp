#include "link/terminal_scrollback.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t MOST_CELLS = size_t(SCROLLBACK_ROWS) * SCREEN_COLS;
constexpr size_t FIRST_CELLS = size_t(256) * SCREEN_COLS;
}  // namespace

void Scrollback::push(const Cell* row) {
  if (count_ < SCROLLBACK_ROWS) {
    // Grown by hand: a vector left to itself would take more than the rows it may hold.
    if (cells_.size() == cells_.capacity())
      cells_.reserve(std::min(MOST_CELLS, std::max(FIRST_CELLS, cells_.capacity() * 2)));
    cells_.insert(cells_.end(), row, row + SCREEN_COLS);
    count_++;
    return;
  }
  std::memcpy(&cells_[size_t(first_) * SCREEN_COLS], row, sizeof(Cell) * SCREEN_COLS);
  first_ = (first_ + 1) % SCROLLBACK_ROWS;
}

const Cell* Scrollback::row(int i) const {
  return &cells_[size_t((first_ + i) % SCROLLBACK_ROWS) * SCREEN_COLS];
}

void Scrollback::clear() {
  cells_.clear();
  cells_.shrink_to_fit();
  first_ = count_ = 0;
}
