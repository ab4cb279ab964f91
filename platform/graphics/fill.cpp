// Filled shapes: polygons by the even-odd rule, circles, and flood fill up to a border.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_span.h"

void gfx_draw_poly(Gfx& g, const Point* pts, int n) {
  for (int i = 0; i + 1 < n; i++) gfx_line(g, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
}

void gfx_fill_poly(Gfx& g, const Point* pts, int n) {
  if (n < 2) return;
  int lo = pts[0].y, hi = pts[0].y;
  for (int i = 1; i < n; i++) {
    lo = std::min(lo, pts[i].y);
    hi = std::max(hi, pts[i].y);
  }
  // Each edge, closing edge included, crosses the scan line through the pixel centres
  // (y + 0.5); a pixel is inside when its centre lies right of an odd number of crossings.
  std::vector<double> xs;
  for (int y = lo; y <= hi; y++) {
    double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < n; i++) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % n];
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      int xa = int(std::ceil(xs[k] - 0.5)), xb = int(std::ceil(xs[k + 1] - 0.5)) - 1;
      if (xa <= xb) gfx_fill_span(g, y, xa, xb, g.fill_colour);
    }
  }
  gfx_draw_poly(g, pts, n);
  if (pts[n - 1].x != pts[0].x || pts[n - 1].y != pts[0].y)
    gfx_line(g, pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y);
}

void gfx_circle(Gfx& g, int cx, int cy, int r) {
  if (r < 0) return;
  // Midpoint circle: the eight octants from one.
  int x = r, y = 0, err = 1 - r;
  while (x >= y) {
    const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& p : pts) gfx_put_pixel(g, cx + p[0], cy + p[1], g.colour);
    y++;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      x--;
      err += 2 * (y - x) + 1;
    }
  }
}

void gfx_flood_fill(Gfx& g, int x, int y, int border) {
  const Viewport& v = g.view;
  // The region is bounded by the viewport (always, as the fill would otherwise run over the
  // whole screen through any gap) and by the framebuffer.
  int left = std::max(0, v.x1), right = std::min(g.width - 1, v.x2);
  int top = std::max(0, v.y1), bottom = std::min(g.height - 1, v.y2);
  int sx = v.x1 + x, sy = v.y1 + y;
  if (sx < left || sx > right || sy < top || sy > bottom) return;
  auto at = [&](int ax, int ay) { return g.px[size_t(ay) * size_t(g.width) + size_t(ax)]; };
  if (at(sx, sy) == uint8_t(border)) return;
  g.changes++;
  // Visited marks, so that a fill in the border colour itself still ends.
  std::vector<uint8_t> seen(g.px.size(), 0);
  auto open = [&](int ax, int ay) {
    size_t i = size_t(ay) * size_t(g.width) + size_t(ax);
    return !seen[i] && g.px[i] != uint8_t(border);
  };
  std::vector<Point> stack{{sx, sy}};
  while (!stack.empty()) {
    Point p = stack.back();
    stack.pop_back();
    if (!open(p.x, p.y)) continue;
    int a = p.x, b = p.x;
    while (a > left && open(a - 1, p.y)) a--;
    while (b < right && open(b + 1, p.y)) b++;
    for (int i = a; i <= b; i++) {
      size_t k = size_t(p.y) * size_t(g.width) + size_t(i);
      seen[k] = 1;
      g.px[k] = uint8_t(g.fill_colour);
    }
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < top || ny > bottom) continue;
      bool run = false;
      for (int i = a; i <= b; i++) {
        bool o = open(i, ny);
        if (o && !run) stack.push_back({i, ny});
        run = o;
      }
    }
  }
}

// Both copy a row at a time: the part of each row inside the framebuffer (and, when putting
// with clipping on, the viewport), as gfx_get_pixel and gfx_put_pixel would take it pixel by
// pixel. The panel saves and restores its boxes and lines this way on every key.
Image gfx_get_image(const Gfx& g, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Image im;
  im.w = x2 - x1 + 1;
  im.h = y2 - y1 + 1;
  im.px.resize(size_t(im.w) * size_t(im.h));  // 0 where the framebuffer ends
  const int left = g.view.x1 + x1;
  const int lo = std::max(left, 0), hi = std::min(left + im.w - 1, g.width - 1);
  for (int y = 0; y < im.h && lo <= hi; y++) {
    const int ay = g.view.y1 + y1 + y;
    if (ay < 0 || ay >= g.height) continue;
    std::memcpy(im.px.data() + size_t(y) * size_t(im.w) + size_t(lo - left),
                g.px.data() + size_t(ay) * size_t(g.width) + size_t(lo), size_t(hi - lo + 1));
  }
  return im;
}

void gfx_put_image(Gfx& g, int x, int y, const Image& im) {
  const Viewport& v = g.view;
  const int left = v.x1 + x;
  int lo = std::max(left, 0), hi = std::min(left + im.w - 1, g.width - 1);
  if (v.clip) {
    lo = std::max(lo, v.x1);
    hi = std::min(hi, v.x2);
  }
  for (int r = 0; r < im.h && lo <= hi; r++) {
    const int ay = v.y1 + y + r;
    if ((v.clip && (ay < v.y1 || ay > v.y2)) || ay < 0 || ay >= g.height) continue;
    std::memcpy(g.px.data() + size_t(ay) * size_t(g.width) + size_t(lo),
                im.px.data() + size_t(r) * size_t(im.w) + size_t(lo - left), size_t(hi - lo + 1));
    g.changes += uint32_t(hi - lo + 1);
  }
}
