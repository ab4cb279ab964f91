// The rows that left the terminal's region at its top, the newest SCROLLBACK_ROWS of them, as
// the cells they showed (time stamps keep their colour). The memory grows in blocks of rows as
// rows come and stops growing at SCROLLBACK_ROWS rows (1.6 MB); then each new row takes the
// oldest one's place. A block, once there, is never moved.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/textui/screen.h"

constexpr int SCROLLBACK_ROWS = 10000;

class Scrollback {
 public:
  void push(const Cell* row);  // SCREEN_COLS cells
  int rows() const { return count_; }
  const Cell* row(int i) const;  // 0 is the oldest kept
  void clear();
  size_t bytes_held() const { return blocks_.size() * BLOCK_ROWS * SCREEN_COLS * sizeof(Cell); }

  static constexpr int BLOCK_ROWS = 250;

 private:
  Cell* slot(int i) const;  // the place of row i of the ring
  std::vector<std::unique_ptr<Cell[]>> blocks_;
  int first_ = 0, count_ = 0;  // where the oldest row is, once the rows wrap round
};
