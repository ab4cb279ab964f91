// The panel's geometry.
#include "panelsim/panel_layout.h"

#include <cstdint>

namespace {
// The panel's arithmetic is 16-bit: keep every intermediate in that range.
int16_t i16(int v) { return int16_t(v); }
}  // namespace

PanelLayout panel_layout(int W, int H) {
  PanelLayout L{};
  L.W = W;
  L.H = H;
  L.xsize = i16(W / 10);
  L.ysize = i16(H / 12);
  L.col_gap = i16(L.xsize / 5);
  L.row_gap = i16(L.ysize / 3);
  // With W = 639 and H = 479 a key is 63 by 39 with gaps of 12 and 13, and the pad starts at x =
  // 319 + 63 = 382, y = 239 - 39 = 200.
  int left1 = i16(W / 2 + W / 10);
  int top1 = i16(H / 2 - L.ysize);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 3; c++) {
      int x = left1 + c * (L.xsize + L.col_gap), y = top1 + r * (L.ysize + L.row_gap);
      L.pad[r][c] = Rect{x, y, x + L.xsize, y + L.ysize};
    }
  L.enter = Rect{L.pad[4][1].x1, L.pad[4][1].y1, L.pad[4][2].x2, L.pad[4][2].y2};
  L.K2 = i16(i16(L.xsize * 4) / 3);
  for (int r = 0; r < 5; r++)
    L.function_key[r] = Rect{W / 2 - L.K2, L.pad[r][0].y1, W / 2, L.pad[r][0].y2};
  L.S = i16(H / 2 - 3 * L.ysize);
  L.F1w = i16(i16(L.K2 * 3) / 4);
  L.gap = i16(L.F1w / 3);
  // The left margin of the Menu Recall and soft-key row: what remains after F1w, six soft keys
  // (18/4 of F1w) and six gaps, halved. For W = 639: (639 - 63 - 283 - 126) / 2 = 83.
  L.G = i16(i16(W - L.F1w - i16(L.F1w * 18) / 4 - L.gap * 6) / 2);
  L.SW = i16(i16(L.F1w * 3) / 4);
  L.menu_recall = Rect{L.G - i16(2 * L.F1w) / 3, L.S, L.G + L.F1w, L.S + L.ysize};
  for (int i = 0; i < 6; i++) {
    int x = L.G + L.F1w + (i + 1) * L.gap + i * L.SW;
    L.soft[i] = Rect{x, L.S, x + L.SW, L.S + L.ysize};
    L.soft_arrow[i] = Rect{x, L.S - L.ysize, x + L.SW, L.S};
  }
  // The bottom edge stays a quarter of a key height above the soft-key arrows, and the right edge
  // one gap beyond the last soft key.
  L.display = Rect{L.G + L.SW + L.gap, int(L.S - 2.75 * L.ysize),
                   L.G + L.F1w + 7 * L.gap + 6 * L.SW, int(L.S - 1.25 * L.ysize)};
  L.power_x = W / 6;
  L.power_y = int(H * 0.45);
  L.power_r = W / 80;
  int lx = W / 8, lw = W / 60, e = H / 40, q = e / 2;
  for (int i = 0; i < 8; i++) {
    // The last term sets the lights in pairs. With H = 479, e is 11 and q is 5, so the offsets run
    // 0, 16, 37: 5 pixels within a pair, 10 between pairs.
    int y = int(H * 0.5 + i * e + i * q + (i / 2) * q);
    L.light[i] = Rect{lx, y, lx + lw, y + e};
  }
  L.stop = Rect{W / 9, L.pad[4][0].y1, i16(2 * W) / 9, L.pad[4][0].y2};
  L.help = Rect{W / 6, i16(2 * H) / 5, i16(5 * W) / 6, i16(3 * H) / 5};
  L.title = Rect{0, H, W, H};
  return L;
}
