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

// Rows and columns from 1, inclusive.
void fill(int top, int left, int bottom, int right, int a) {
  for (int r = top; r <= bottom; r++)
    for (int c = left; c <= right; c++) screen_cell(r - 1, c - 1) = Cell{' ', uint8_t(a)};
}

void put(int row, int col, uint8_t ch, int a) {
  if (row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS)
    screen_cell(row - 1, col - 1) = Cell{ch, uint8_t(a)};
}

// Writing into the text panel: a cursor that moves as texts are written, and line ends
// that start the next text at the panel's column 1.
struct Panel {
  int top, left, bottom, right;
  int row = 1, col = 1;
  int fg = BLACK;

  void at(int r, int c) { row = r, col = c; }
  void colour(int c) { fg = c; }
  void text(const char* s) {
    for (; *s; s++) {
      if (left + col - 1 > right) {  // the console wraps at the panel's edge
        row++;
        col = 1;
      }
      put(top + row - 1, left + col - 1, uint8_t(*s), attr(WHITE, fg));
      col++;
    }
  }
  void line_ends(int n) {
    row += n;
    col = 1;
  }
};

Panel frame(int box_top, int box_bottom, int panel_top, int panel_bottom) {
  fill(1, 1, 25, 80, attr(CYAN, BLACK));
  fill(2, 3, 24, 78, attr(BLUE, BLACK));
  const int left = 10, right = 70;
  fill(box_top, left, box_bottom, right, attr(CYAN, BLACK));
  fill(box_bottom - 1, left + 1, box_bottom, right - 1, attr(BLUE, BLACK));
  int a = attr(CYAN, BLACK);
  for (int r = box_top; r <= box_bottom; r++) {
    bool edge = r == box_top || r == box_bottom;
    put(r, left, r == box_top ? 201 : r == box_bottom ? 200 : 186, a);
    put(r, right, r == box_top ? 187 : r == box_bottom ? 188 : 186, a);
    if (edge)
      for (int c = left + 1; c < right; c++) put(r, c, 205, a);
  }
  fill(panel_top, 11, panel_bottom, 69, attr(WHITE, BLACK));
  return Panel{panel_top, 11, panel_bottom, 69};
}

void adapter_error(bool launched) {
  Panel p = frame(7, 20, 8, 18);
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
    Panel p = frame(7, 20, 8, 18);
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
    Panel p = frame(4, 23, 5, 21);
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

int launch_choice(int launch_port) {
  for (;;) {
    int k = read_key();
    if (k == KEY_ENTER) return launch_port;
    if (k == KEY_ESC) return -1;
  }
}

int port_choice() {
  for (;;) {
    int k = read_key();
    if (k == '1') return 0;
    if (k == '2') return 1;
    if (k == '3') return -1;
  }
}
