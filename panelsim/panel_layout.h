// Where everything of the panel stands, derived from the screen's largest x and y (W, H) with
// 16-bit integer arithmetic in the order of the panel's design (divisions truncate), and the
// few products with 0.45, 0.5, 1.25, 1.8 and 2.75 in floating point, truncated.
#pragma once

struct Rect {
  int x1, y1, x2, y2;  // inclusive corners
};

struct PanelLayout {
  int W, H;
  int xsize, ysize, col_gap, row_gap;
  int K2, S, F1w, gap, G, SW;
  Rect pad[5][3];        // rows 1-5, columns 1-3; row 5: C/E in column 1 (the others unused)
  Rect enter;            // row 5, from column 2 to column 3
  Rect function_key[5];  // the function column in pad rows 1-5 (2 and 3 unused)
  Rect menu_recall;
  Rect soft[6];
  Rect soft_arrow[6];  // the band above each soft key
  Rect display;
  int power_x, power_y, power_r;
  Rect light[8];
  Rect stop;
  Rect help;
  Rect title;  // filled in by the drawing: it depends on the bitmap font's height
};

PanelLayout panel_layout(int W, int H);
