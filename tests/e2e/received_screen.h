// The terminal emulator's receive rules on a screen of cells, for the tests that check what the
// terminal shows: rows 1-23 are the region, every received glyph is in the terminal attribute,
// CR goes to the start of the next row, BS back one over a blank, LF and NUL show nothing, and
// below the last row the region scrolls up one.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/textui/screen.h"

class ReceivedScreen {
 public:
  static constexpr int TOP = 1, BOTTOM = 23;
  static constexpr uint8_t ATTR = 0x1F;

  // `cells`: SCREEN_CELLS of them; `scrolled` (may be empty) is told of every scroll.
  explicit ReceivedScreen(Cell* cells, std::function<void(int lines)> scrolled = {})
      : cells_(cells), scrolled_(std::move(scrolled)) {}

  void clear() {
    for (int r = TOP; r <= BOTTOM; r++)
      for (int c = 0; c < SCREEN_COLS; c++) at(r, c) = {' ', ATTR};
    row = TOP;
    col = 0;
  }
  void take(uint8_t b) {
    if (b == '\r') {
      col = 0;
      row++;
      new_line();
    } else if (b == 8) {
      if (col == 0 && row > TOP) row--;
      col = col == 0 ? SCREEN_COLS - 1 : col - 1;
      at(row, col) = {' ', ATTR};
    } else if (b != '\n' && b != 0) {
      at(row, col++) = {b, ATTR};
      if (col >= SCREEN_COLS) new_line();
    }
  }
  void take(const std::string& bytes) {
    for (char b : bytes) take(uint8_t(b));
  }
  // The region up one line (down when `lines` is negative), a blank row coming in.
  void scroll(int lines) {
    const size_t rows = BOTTOM - TOP;
    if (lines > 0)
      std::memmove(&at(TOP, 0), &at(TOP + 1, 0), sizeof(Cell) * rows * SCREEN_COLS);
    else
      std::memmove(&at(TOP + 1, 0), &at(TOP, 0), sizeof(Cell) * rows * SCREEN_COLS);
    for (int c = 0; c < SCREEN_COLS; c++) at(lines > 0 ? BOTTOM : TOP, c) = {' ', ATTR};
    if (scrolled_) scrolled_(lines);
  }
  const Cell& cell(int r, int c) const { return cells_[r * SCREEN_COLS + c]; }

  int row = TOP, col = 0;  // where the next byte goes: the cursor

 private:
  Cell& at(int r, int c) { return cells_[r * SCREEN_COLS + c]; }
  void new_line() {
    if (col >= SCREEN_COLS) {
      col = 0;
      row++;
    }
    if (row > BOTTOM) {
      scroll(1);
      row = BOTTOM;
      col = 0;
    }
  }
  Cell* cells_;
  std::function<void(int)> scrolled_;
};
