// Drawing of the key kinds.
#include "panelsim/panel_keys.h"

#include "panelsim/panel_colours.h"

namespace {
// The key's body; returns its width and height.
void body(Gfx& g, const Rect& r, int fill, int* w, int* h) {
  gfx_set_viewport(g, r.x1, r.y1, r.x2, r.y2, false);
  *w = r.x2 - r.x1;
  *h = r.y2 - r.y1;
  gfx_set_fill(g, fill);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_bar3d(g, 0, 0, *w, *h, 5, true);
}

void two_rows(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2, int second) {
  int w, h;
  body(g, r, panel_colours.rDARKGRAY, &w, &h);
  int t1 = gfx_text_height(g, l1), t2 = gfx_text_height(g, l2);
  int s = (h - t1 - t2) / 3;
  gfx_set_colour(g, panel_colours.rYELLOW);
  gfx_out_text_xy(g, (w - gfx_text_width(g, l1)) / 2, s, l1);
  gfx_set_colour(g, second);
  gfx_out_text_xy(g, (w - gfx_text_width(g, l2)) / 2, t1 + 2 * s, l2);
  gfx_set_colour(g, panel_colours.rWHITE);
}
}  // namespace

void Numkey(Gfx& g, const Rect& r, const std::string& legend) {
  int w, h;
  body(g, r, panel_colours.rDARKGRAY, &w, &h);
  gfx_set_colour(g, panel_colours.rYELLOW);
  gfx_out_text_xy(g, gfx_text_width(g, legend), (h - gfx_text_height(g, legend)) / 2, legend);
  gfx_set_colour(g, panel_colours.rWHITE);
}

void Textkey(Gfx& g, const Rect& r, const std::string& legend) {
  int w, h;
  body(g, r, panel_colours.rDARKGRAY, &w, &h);
  gfx_set_colour(g, panel_colours.rYELLOW);
  gfx_out_text_xy(g, (w - gfx_text_width(g, legend)) / 2, (h - gfx_text_height(g, legend)) / 2,
                  legend);
  gfx_set_colour(g, panel_colours.rWHITE);
}

void Textkeyred(Gfx& g, const Rect& r, const std::string& legend, int n) {
  int w, h;
  body(g, r, panel_colours.rDARKGRAY, &w, &h);
  if (n < 1 || n > int(legend.size())) n = 1;
  std::string blanked = legend;
  std::string marked(1, legend[size_t(n - 1)]);
  blanked[size_t(n - 1)] = ' ';
  int x = (w - gfx_text_width(g, blanked)) / 2, y = (h - gfx_text_height(g, blanked)) / 2;
  gfx_set_colour(g, panel_colours.rYELLOW);
  gfx_out_text_xy(g, x, y, blanked);
  gfx_set_colour(g, panel_colours.rLIGHTRED);
  gfx_out_text_xy(g, x + gfx_text_width(g, legend.substr(0, size_t(n))) - gfx_text_width(g, marked),
                  y, marked);
  gfx_set_colour(g, panel_colours.rWHITE);
}

void Tworowkeyyel(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2) {
  two_rows(g, r, l1, l2, panel_colours.rYELLOW);
}

void Tworowkeyyelhi2(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2) {
  two_rows(g, r, l1, l2, panel_colours.rLIGHTRED);
}

void Stop(Gfx& g, const Rect& r, const std::string& legend) {
  int w, h;
  body(g, r, panel_colours.rflag ? 15 : panel_colours.rYELLOW, &w, &h);
  std::string blanked = legend;
  if (!blanked.empty()) blanked[0] = ' ';
  int x = (w - gfx_text_width(g, blanked)) / 2, y = (h - gfx_text_height(g, blanked)) / 2;
  gfx_set_colour(g, 0);
  gfx_out_text_xy(g, x, y, blanked);
  gfx_set_colour(g, panel_colours.rRED);
  gfx_out_text_xy(g, x, y, legend.substr(0, 1));
  gfx_set_colour(g, panel_colours.rWHITE);
}

void panel_polygon(Gfx& g, const Point* pts, int n, int fill) {
  gfx_set_fill(g, fill);
  gfx_fill_poly(g, pts, n);
}
