// The terminal emulator's region (screen rows 1-23): the receive rules, the time stamps and
// the hex view, and the rows that left it at the top, which the view can page back through.
//
// While the view looks back, the live rows are kept aside and received bytes go on landing
// there (and rows leaving them still go to the scrollback); the screen shows older rows until
// the view comes back to the live rows. The view stays on the same rows as new ones scroll
// off, so the count of rows back grows while bytes come.
#pragma once
#include <cstdint>

#include "link/terminal_scrollback.h"
#include "link/terminal_text.h"
#include "platform/textui/screen.h"

constexpr int TERMINAL_ATTR = 0x1F;

class TerminalRegion {
 public:
  static constexpr int TOP = 1, BOTTOM = 23, ROWS = BOTTOM - TOP + 1;

  int row = TOP, col = 0;  // where the next received byte goes; the cursor in the live view

  void clear();  // blanks, the cursor at the top left, the scrollback emptied
  // One received byte. `stamp` is the time stamp for a line that begins with it, nullptr while
  // time stamps are off.
  void take(uint8_t b, const char* stamp);
  void set_hex(bool on);  // a row of its own for what comes next when the view changes
  bool hex() const { return hex_; }
  void set_stamp_attr(uint8_t attr) { stamp_attr_ = attr; }

  // The region moved up by one line (the top row to the scrollback) or down by one (the bottom
  // row lost), a blank row coming in; the display is told.
  void scroll(int lines);
  void delete_under_cursor();  // the rest of the row one column left

  // The view: false when there is nothing further to go to.
  bool page_back();
  bool page_forward();  // back to the live rows at the end
  void go_live();
  void refresh_view();  // before the screen is shown: the view again when its rows went
  bool looking_back() const { return looking_; }
  int rows_back() const { return back_; }  // how far the view's top is above the live top
  const Scrollback& scrollback() const { return history_; }

 private:
  Cell& at(int r, int c) {
    return looking_ ? aside_[(r - TOP) * SCREEN_COLS + c] : screen_cell(r, c);
  }
  void put(uint8_t ch, uint8_t attr);
  void put_stamp(const char* stamp);
  void next_row();  // CR: the start of the next row
  void new_line();
  void draw_view();

  Scrollback history_;
  LineStarts starts_;
  HexRows hex_rows_;
  bool hex_ = false;
  uint8_t stamp_attr_ = 0x1E;
  bool looking_ = false, stale_ = false;
  int back_ = 0;
  Cell aside_[ROWS * SCREEN_COLS];  // the live rows while the view looks back
};
