/*
 * Lays received bytes out as rows of cells: on the screen itself in the live view, or in aside_
 * while the view looks back, with at() choosing between the two. take() turns a byte into cells
 * through put(), and a full row goes on through new_line() to scroll(), which hands the top row to
 * the scrollback. page_back() copies the live rows aside and go_live() copies them back, so
 * receiving works alike in both states.
 */
#include "link/terminal_region.h"

#include <algorithm>
#include <cstring>

#include "platform/textui/display.h"
#include "platform/textui/window.h"

void TerminalRegion::clear() {
  // The live view comes back first: a later go_live() would otherwise copy the old rows in aside_
  // over the blanked screen.
  go_live();
  scroll_rect(TOP, 0, BOTTOM, SCREEN_COLS - 1, 0, TERMINAL_ATTR);
  history_.clear();
  starts_.set_due(true);
  hex_rows_.restart();
  row = TOP;
  col = 0;
}

void TerminalRegion::scroll(int lines) {
  if (lines > 0) {
    // This has to come before the rows move, in either branch below, since both overwrite the top
    // row.
    history_.push(&at(TOP, 0));
    // The view stays on the rows it shows: they are one further back now, unless the oldest of
    // them has just gone.
    if (looking_ && back_ < history_.rows())
      back_++;
    else if (looking_)
      stale_ = true;
  }
  if (!looking_) {
    scroll_rect(TOP, 0, BOTTOM, SCREEN_COLS - 1, lines, TERMINAL_ATTR);
    display_rows_scrolled(TOP, BOTTOM, lines);
    return;
  }
  constexpr size_t kept = sizeof(Cell) * (ROWS - 1) * SCREEN_COLS;
  Cell* blank_row;
  if (lines > 0) {
    std::memmove(aside_, aside_ + SCREEN_COLS, kept);
    blank_row = aside_ + (ROWS - 1) * SCREEN_COLS;
  } else {
    std::memmove(aside_ + SCREEN_COLS, aside_, kept);
    blank_row = aside_;
  }
  for (int c = 0; c < SCREEN_COLS; c++) blank_row[c] = {' ', TERMINAL_ATTR};
}

void TerminalRegion::new_line() {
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

void TerminalRegion::next_row() {
  col = 0;
  row++;
  // With col at 0 this only scrolls, and only past BOTTOM: from row 23, row becomes 24, the region
  // moves up and row is 23 again.
  new_line();
}

void TerminalRegion::put(uint8_t ch, uint8_t attr) {
  at(row, col) = {ch, attr};
  if (++col >= SCREEN_COLS) new_line();
}

void TerminalRegion::put_stamp(const char* stamp) {
  for (int i = 0; i < STAMP_WIDTH - 1; i++) put(uint8_t(stamp[i]), stamp_attr_);
  put(' ', TERMINAL_ATTR);
}

void TerminalRegion::take(uint8_t b, const char* stamp) {
  if (hex_) {
    if (stamp && hex_rows_.row_begins()) put_stamp(stamp);
    char text[3];
    const bool row_ends = hex_rows_.take(b, text);
    for (char c : text) put(uint8_t(c), TERMINAL_ATTR);
    if (row_ends) next_row();
    return;
  }
  // An LF shows nothing here and leaves the row as it is: only CR begins a row's line.
  if (b != '\n' && starts_.begins(b) && stamp) put_stamp(stamp);
  switch (b) {
    case '\r':
      next_row();
      break;
    case '\n':
    case 0:
      break;
    case 8:
      if (col == 0 && row > TOP) row--;
      col = col == 0 ? SCREEN_COLS - 1 : col - 1;
      at(row, col) = {' ', TERMINAL_ATTR};
      break;
    default:
      put(b, TERMINAL_ATTR);
      break;
  }
}

void TerminalRegion::set_hex(bool on) {
  if (on == hex_) return;
  // What comes after the change starts a row of its own.
  if (on ? col > 0 : !hex_rows_.row_begins()) next_row();
  hex_ = on;
  hex_rows_.restart();
  starts_.set_due(true);
}

void TerminalRegion::delete_under_cursor() {
  Cell* cells = &at(row, 0);
  const uint8_t last_attr = cells[SCREEN_COLS - 1].attr;
  // In the last column the count is 0, and only the blank below is written.
  std::memmove(cells + col, cells + col + 1, sizeof(Cell) * size_t(SCREEN_COLS - 1 - col));
  cells[SCREEN_COLS - 1] = {' ', last_attr};
}

void TerminalRegion::refresh_view() {
  if (looking_ && stale_) draw_view();
}

void TerminalRegion::draw_view() {
  stale_ = false;
  const int kept = history_.rows();
  for (int r = 0; r < ROWS; r++) {
    // With 100 rows kept and back_ at 10, r 0 to 9 show scrollback rows 90 to 99, and r 10 is the
    // first row of aside_.
    const int line = kept - back_ + r;  // in the scrollback, then in the live rows
    const Cell* from = line < kept ? history_.row(line) : aside_ + (line - kept) * SCREEN_COLS;
    std::memcpy(&screen_cell(TOP + r, 0), from, sizeof(Cell) * SCREEN_COLS);
  }
}

bool TerminalRegion::page_back() {
  const int kept = history_.rows();
  // back_ stops at the oldest row: with 30 rows kept, the calls move it to 23, then to 30, and the
  // next returns false.
  if (looking_ ? back_ >= kept : kept == 0) return false;
  if (!looking_) {
    for (int r = 0; r < ROWS; r++)
      std::memcpy(aside_ + r * SCREEN_COLS, &screen_cell(TOP + r, 0), sizeof(Cell) * SCREEN_COLS);
    looking_ = true;
    back_ = 0;
  }
  back_ = std::min(back_ + ROWS, kept);
  draw_view();
  return true;
}

bool TerminalRegion::page_forward() {
  if (!looking_) return false;
  back_ -= ROWS;
  if (back_ <= 0)
    go_live();
  else
    draw_view();
  return true;
}

void TerminalRegion::go_live() {
  if (!looking_) return;
  looking_ = false;
  back_ = 0;
  for (int r = 0; r < ROWS; r++)
    std::memcpy(&screen_cell(TOP + r, 0), aside_ + r * SCREEN_COLS, sizeof(Cell) * SCREEN_COLS);
}
