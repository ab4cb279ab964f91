// The banner screens, drawn cell by cell as the text console would: a cyan screen, a blue
// area, a cyan box with a black double-line frame, a blue band at the box's foot and a white
// text panel inside the frame.
#include "panelsim/banner.h"

#include <cstring>
#include <string>

#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"

namespace {
constexpr int BLACK = 0, BLUE = 1, CYAN = 3, RED = 4, WHITE = 7;

int attr(int bg, int fg) { return bg * 16 + fg; }

// A rectangle of the screen, rows and columns from 1, inclusive.
struct CellArea {
  int top, left, bottom, right;
};

void fill(const CellArea& area, int a) {
  for (int r = area.top; r <= area.bottom; r++)
    for (int c = area.left; c <= area.right; c++) screen_cell(r - 1, c - 1) = Cell{' ', uint8_t(a)};
}

void put(int row, int col, uint8_t ch, int a) {
  if (row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS)
    screen_cell(row - 1, col - 1) = Cell{ch, uint8_t(a)};
}

// Writing into the text panel: a cursor that moves as texts are written, and line ends
// that start the next text at the panel's column 1.
struct Panel {
  CellArea area;
  int row = 1, col = 1;
  int fg = BLACK;

  void at(int r, int c) { row = r, col = c; }
  void colour(int c) { fg = c; }
  void text(const char* s) {
    for (; *s; s++) {
      if (area.left + col - 1 > area.right) {  // the console wraps at the panel's edge
        row++;
        col = 1;
      }
      put(area.top + row - 1, area.left + col - 1, uint8_t(*s), attr(WHITE, fg));
      col++;
    }
  }
  void line_ends(int n) {
    row += n;
    col = 1;
  }
};

// The rows of a banner's box and of the text panel inside it; their columns are the same on
// every banner.
struct BannerRows {
  int box_top, box_bottom, panel_top, panel_bottom;
};

Panel frame(const BannerRows& rows) {
  const int box_top = rows.box_top, box_bottom = rows.box_bottom;
  fill({.top = 1, .left = 1, .bottom = 25, .right = 80}, attr(CYAN, BLACK));
  fill({.top = 2, .left = 3, .bottom = 24, .right = 78}, attr(BLUE, BLACK));
  const int left = 10, right = 70;
  fill({.top = box_top, .left = left, .bottom = box_bottom, .right = right}, attr(CYAN, BLACK));
  fill({.top = box_bottom - 1, .left = left + 1, .bottom = box_bottom, .right = right - 1},
       attr(BLUE, BLACK));
  int a = attr(CYAN, BLACK);
  for (int r = box_top; r <= box_bottom; r++) {
    bool edge = r == box_top || r == box_bottom;
    put(r, left, r == box_top ? 201 : r == box_bottom ? 200 : 186, a);
    put(r, right, r == box_top ? 187 : r == box_bottom ? 188 : 186, a);
    if (edge)
      for (int c = left + 1; c < right; c++) put(r, c, 205, a);
  }
  CellArea panel{.top = rows.panel_top, .left = 11, .bottom = rows.panel_bottom, .right = 69};
  fill(panel, attr(WHITE, BLACK));
  return Panel{.area = panel};
}

void adapter_error(bool launched) {
  Panel p = frame({.box_top = 7, .box_bottom = 20, .panel_top = 8, .panel_bottom = 18});
  p.colour(BLUE);
  p.at(3, 8);
  p.text("Error - Incompatible CGA Video Display Adapter");
  p.line_ends(3);
  p.colour(BLACK);
  p.text("               Unable to Load KT610 Simulator");
  p.line_ends(3);
  p.colour(BLUE);
  p.text(launched ? "             Press <Esc> to return to main menu"
                  : "               Press any key to exit program");
}
}  // namespace

void banner_draw(Banner b) {
  screen_set_cursor_shape(0);
  if (b == Banner::LAUNCH) {
    Panel p = frame({.box_top = 7, .box_bottom = 20, .panel_top = 8, .panel_bottom = 18});
    p.colour(BLUE);
    p.at(2, 23);
    p.text("KT610 Simulator");
    p.line_ends(3);
    p.colour(BLACK);
    p.text("  Veltrona baud rate should be set to 9600  (default)");
    p.line_ends(2);
    p.text(" Veltrona address should be set to 1  (default)");
    p.line_ends(3);
    p.colour(BLUE);
    p.text("Press <Esc> to return to main menu or <Enter> to continue");
  } else if (b == Banner::STANDALONE) {
    Panel p = frame({.box_top = 4, .box_bottom = 23, .panel_top = 5, .panel_bottom = 21});
    p.colour(BLACK);
    p.at(2, 13);
    p.text("Harlow Veltrona KT610 Simulator");
    p.at(4, 23);
    p.text("Version 1.0");
    p.line_ends(2);
    p.text("Veltrona baud rate should be set to 9600  (default)");
    p.line_ends(2);
    p.text("Veltrona address should be set to 1  (default)");
    p.line_ends(2);
    p.text("Press number corresponding to selection:");
    const char* choices[3] = {". Use Serial Port 1", ". Use Serial Port 2", ". Exit"};
    for (int i = 0; i < 3; i++) {
      p.at(12 + 2 * i, 20);
      p.colour(RED);
      p.text(std::to_string(i + 1).c_str());
      p.colour(BLUE);
      p.text(choices[i]);
    }
  } else {
    adapter_error(b == Banner::ADAPTER_LAUNCHED);
  }
}

std::optional<ComPort> launch_choice(ComPort launch_port) {
  for (;;) {
    int k = read_key();
    if (k == KEY_ENTER) return launch_port;
    if (k == KEY_ESC) return std::nullopt;
  }
}

std::optional<ComPort> port_choice() {
  for (;;) {
    int k = read_key();
    if (k == '1') return ComPort::COM1;
    if (k == '2') return ComPort::COM2;
    if (k == '3') return std::nullopt;
  }
}
