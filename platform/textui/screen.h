// The text screen: 80 x 25 cells of a CP437 character and an attribute byte, the program's
// "video memory". Every drawing writes cells here; the display backend shows them when the
// program waits. Attribute = background * 16 + foreground (+ 8 bright, + 128 blink).
#pragma once
#include <cstdint>

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLS;
constexpr int SCREEN_BYTES = SCREEN_CELLS * 2;

Cell* video_memory();  // SCREEN_CELLS cells, row after row
inline Cell& screen_cell(int row, int col) { return video_memory()[row * SCREEN_COLS + col]; }

// The colour names that attributes are built from. They are variables, not constants: the
// monochrome set-up remaps some of them.
struct ColourNames {
  int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, white = 7;
  int bright = 8, blink = 128, bg = 16;
};
extern ColourNames colour;

// Video settings kept by the toolkit. On this platform only io_mode changes behaviour (no
// drop shadows in mode 2); the rest is kept for callers that set or read it.
struct VideoSettings {
  int rows = 25;
  int cell_height = 16;
  unsigned segment = 0xB800;
  int io_mode = 1;  // 1 direct writes, 2 retrace-synchronised
  unsigned status_port = 0x3DA;
};
extern VideoSettings video;

// Hardware cursor, in screen coordinates; shape 0 hidden, 1 underline, 2 block.
void screen_set_cursor(int row, int col);
void screen_cursor(int* row, int* col);
void screen_set_cursor_shape(int shape);
int screen_cursor_shape();
