// The rows that left the terminal's region at its top, the newest SCROLLBACK_ROWS of them, as
// the cells they showed (time stamps keep their colour). The memory grows with the rows kept
// and stops growing at SCROLLBACK_ROWS rows (1.6 MB); then each new row takes the oldest one's
// place.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/textui/screen.h"

constexpr int SCROLLBACK_ROWS = 10000;

class Scrollback {
 public:
  void push(const Cell* row);  // SCREEN_COLS cells
  int rows() const { return count_; }
  const Cell* row(int i) const;  // 0 is the oldest kept
  void clear();
  size_t bytes_held() const { return cells_.capacity() * sizeof(Cell); }

 private:
  std::vector<Cell> cells_;
  int first_ = 0, count_ = 0;  // where the oldest row is, once the rows wrap round
};
