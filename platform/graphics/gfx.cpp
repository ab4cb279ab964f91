// The framebuffer, the viewport and the simple shapes: pixels, lines, rectangles and bars.
#include "platform/graphics/gfx.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "platform/graphics/gfx_span.h"

// Turns viewport-relative shapes into palette indices in px. Lines and outlines pass through
// gfx_put_pixel, which tests each pixel, while bars and clearing pass through span, which clips a
// whole run at once. Both add the viewport's corner, apply its edges only when clip is set, then
// stay inside the framebuffer, and raise changes only when they write. gfx_init sizes px and
// replaces all earlier state, so it comes before any drawing.
void gfx_init(Gfx& g, int width, int height) {
  g = Gfx{};
  g.width = width;
  g.height = height;
  g.px.assign(size_t(width) * size_t(height), 0);
  g.view = Viewport{0, 0, width - 1, height - 1, true};
}

int gfx_max_x(const Gfx& g) { return g.width - 1; }
int gfx_max_y(const Gfx& g) { return g.height - 1; }

uint8_t gfx_pixel_at(const Gfx& g, int x, int y) {
  if (x < 0 || y < 0 || x >= g.width || y >= g.height) return 0;
  return g.px[size_t(y) * size_t(g.width) + size_t(x)];
}

void gfx_set_viewport(Gfx& g, int x1, int y1, int x2, int y2, bool clip) {
  g.view = Viewport{x1, y1, x2, y2, clip};
  // The position is relative to the viewport, so the old one would mean another place after the
  // move.
  g.cp_x = g.cp_y = 0;
}

void gfx_set_colour(Gfx& g, int c) { g.colour = c & 0xFF; }
void gfx_set_fill(Gfx& g, int c) { g.fill_colour = c & 0xFF; }
void gfx_set_bk_colour(Gfx& g, int c) { g.bk_colour = c & 0xFF; }

void gfx_put_pixel(Gfx& g, int x, int y, int c) {
  const Viewport& v = g.view;
  int ax = v.x1 + x, ay = v.y1 + y;
  if (v.clip && (ax < v.x1 || ax > v.x2 || ay < v.y1 || ay > v.y2)) return;
  if (ax < 0 || ay < 0 || ax >= g.width || ay >= g.height) return;
  g.px[size_t(ay) * size_t(g.width) + size_t(ax)] = uint8_t(c);
  g.changes++;
}

int gfx_get_pixel(const Gfx& g, int x, int y) {
  // The clip flag is not consulted: a pixel outside the viewport but inside the framebuffer is
  // still read.
  int ax = g.view.x1 + x, ay = g.view.y1 + y;
  if (ax < 0 || ay < 0 || ax >= g.width || ay >= g.height) return -1;
  return g.px[size_t(ay) * size_t(g.width) + size_t(ax)];
}

namespace {
// A horizontal run in viewport coordinates, clipped once instead of pixel by pixel.
void span(Gfx& g, int y, int xa, int xb, int c) {
  if (xa > xb) std::swap(xa, xb);
  const Viewport& v = g.view;
  int ay = v.y1 + y;
  int lo = v.x1 + xa, hi = v.x1 + xb;
  // Absolute, inclusive limits. With a clipping viewport from x 10 to 20 on a wider screen, a run
  // from -5 to 30 becomes 5 to 40 and is cut to 10 to 20.
  int top = 0, bottom = g.height - 1, left = 0, right = g.width - 1;
  if (v.clip) {
    top = std::max(top, v.y1);
    bottom = std::min(bottom, v.y2);
    left = std::max(left, v.x1);
    right = std::min(right, v.x2);
  }
  if (ay < top || ay > bottom) return;
  lo = std::max(lo, left);
  hi = std::min(hi, right);
  if (lo > hi) return;
  g.changes++;
  std::fill(g.px.begin() + (std::ptrdiff_t(ay) * g.width + lo),
            g.px.begin() + (std::ptrdiff_t(ay) * g.width + hi + 1), uint8_t(c));
}
}  // namespace

void gfx_fill_span(Gfx& g, int y, int xa, int xb, int c) { span(g, y, xa, xb, c); }

void gfx_clear_viewport(Gfx& g) {
  int w = g.view.x2 - g.view.x1, h = g.view.y2 - g.view.y1;
  for (int y = 0; y <= h; y++) span(g, y, 0, w, g.bk_colour);
  g.cp_x = g.cp_y = 0;
}

void gfx_clear_device(Gfx& g) {
  // The clear works on the current viewport, so the reset has to come first.
  g.view = Viewport{0, 0, g.width - 1, g.height - 1, true};
  gfx_clear_viewport(g);
}

void gfx_line(Gfx& g, int x1, int y1, int x2, int y2) {
  // Bresenham: both end points drawn, the same pixels in either direction of a horizontal,
  // vertical or diagonal line.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // With dy negative, err weighs both axes, and one pass may step x, y or both. From (0, 0) to (3,
  // 1) it starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
  int err = dx + dy;
  for (;;) {
    gfx_put_pixel(g, x1, y1, g.colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void gfx_rectangle(Gfx& g, int x1, int y1, int x2, int y2) {
  gfx_line(g, x1, y1, x2, y1);
  gfx_line(g, x2, y1, x2, y2);
  gfx_line(g, x2, y2, x1, y2);
  gfx_line(g, x1, y2, x1, y1);
}

void gfx_bar(Gfx& g, int x1, int y1, int x2, int y2) {
  // Only y needs sorting, as span swaps the x ends itself.
  if (y1 > y2) std::swap(y1, y2);
  for (int y = y1; y <= y2; y++) span(g, y, x1, x2, g.fill_colour);
}

void gfx_bar3d(Gfx& g, int x1, int y1, int x2, int y2, int depth, bool top) {
  // The depth lines below rely on x2 being the right edge and y1 the top.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  gfx_bar(g, x1, y1, x2, y2);
  gfx_rectangle(g, x1, y1, x2, y2);
  if (depth <= 0) return;
  int d = depth;
  gfx_line(g, x2, y2, x2 + d, y2 - d);  // the side face
  gfx_line(g, x2 + d, y2 - d, x2 + d, y1 - d);
  if (top) {
    gfx_line(g, x1, y1, x1 + d, y1 - d);
    gfx_line(g, x1 + d, y1 - d, x2 + d, y1 - d);
    gfx_line(g, x2, y1, x2 + d, y1 - d);
  } else {
    gfx_line(g, x2, y1, x2 + d, y1 - d);
  }
}
