// The panel's drawing order: the pad with its arrows, the function column, Menu Recall, the
// soft keys and their arrows, the power light, the status lights, Stop, the title bar and the
// display.
#include "panelsim/panel_draw.h"

#include "panelsim/panel_colours.h"
#include "panelsim/panel_keys.h"

namespace {
void arrow_in_key(Gfx& g, const Rect& r, const Point (&rel)[3]) {
  // The key's own viewport is still in force; the polygon closes on its first point.
  gfx_set_viewport(g, r.x1, r.y1, r.x2, r.y2, false);
  Point pts[4] = {rel[0], rel[1], rel[2], rel[0]};
  panel_polygon(g, pts, 4, panel_colours.rCYAN);
}

void pad_arrow(Gfx& g, const PanelLayout& L, int digit) {
  int w = L.xsize, h = L.ysize;
  const Rect& r = L.pad[(digit - 1) / 3][(digit - 1) % 3];
  if (digit == 2) arrow_in_key(g, r, {{w / 3, 3 * h / 4}, {w / 2, h / 4}, {2 * w / 3, 3 * h / 4}});
  if (digit == 4) arrow_in_key(g, r, {{w / 3, h / 2}, {2 * w / 3, h / 4}, {2 * w / 3, 3 * h / 4}});
  if (digit == 6) arrow_in_key(g, r, {{w / 3, h / 4}, {2 * w / 3, h / 2}, {w / 3, 3 * h / 4}});
  if (digit == 8) arrow_in_key(g, r, {{w / 3, h / 4}, {2 * w / 3, h / 4}, {w / 2, 3 * h / 4}});
}

// Arrow: the upward arrow above a soft key, pointing at the display.
void Arrow(Gfx& g, const Rect& band, int w, int h) {
  gfx_set_viewport(g, band.x1, band.y1, band.x2, band.y2, false);
  // Closed by its last point, which repeats the first.
  Point pts[8] = {
      {w / 3, 3 * h / 4}, {w / 3, h / 2},     {w / 6, h / 2},         {w / 2, 0},
      {5 * w / 6, h / 2}, {2 * w / 3, h / 2}, {2 * w / 3, 3 * h / 4}, {w / 3, 3 * h / 4}};
  panel_polygon(g, pts, 8, panel_colours.rBROWN);
}

void light_bar(Gfx& g, const Rect& r, int fill) {
  gfx_set_viewport(g, 0, 0, g.width - 1, g.height - 1, true);
  gfx_set_fill(g, fill);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_bar3d(g, r.x1, r.y1, r.x2, r.y2, 2, true);
}
}  // namespace

void Newlights(Gfx& g, const PanelLayout& L, int mask) {
  Viewport v = g.view;
  int colour = g.colour;
  for (int i = 0; i < 8; i++)
    light_bar(g, L.light[i], (mask >> (7 - i)) & 1 ? panel_colours.rLIGHTBLUE : panel_colours.rRED);
  g.view = v;
  g.colour = colour;
}

void Helpfunc(Gfx& g, const PanelLayout& L, const std::string& l1, const std::string& l2,
              const std::string& l3) {
  const Rect& b = L.help;
  gfx_set_viewport(g, 0, 0, g.width - 1, g.height - 1, true);
  gfx_set_fill(g, panel_colours.rflag ? 15 : panel_colours.rRED);
  gfx_bar(g, b.x1, b.y1, b.x2, b.y2);
  gfx_set_colour(g, panel_colours.rflag ? 0 : panel_colours.rYELLOW);
  int t = gfx_text_height(g, l1), bh = b.y2 - b.y1, bw = b.x2 - b.x1;
  int s = (bh - 3 * t) / 4;
  const std::string* lines[3] = {&l1, &l2, &l3};
  for (int k = 1; k <= 3; k++)
    gfx_out_text_xy(g, b.x1 + (bw - gfx_text_width(g, *lines[k - 1])) / 2,
                    b.y1 + (k - 1) * t + k * s, *lines[k - 1]);
  gfx_set_colour(g, panel_colours.rflag ? 0 : 15);
}

PanelLayout Term(Gfx& g) {
  PanelLayout L = panel_layout(gfx_max_x(g), gfx_max_y(g));
  bool mono = panel_colours.rflag != 0;
  // 1-2. The pad, arrows right after their keys.
  gfx_set_text_style(g, LEGEND_FONT, 1);
  for (int d = 1; d <= 9; d++) {
    Numkey(g, L.pad[(d - 1) / 3][(d - 1) % 3], std::string(1, char('0' + d)));
    if (d == 2 || d == 4 || d == 6 || d == 8) pad_arrow(g, L, d);
  }
  Numkey(g, L.pad[3][0], "0");
  Textkey(g, L.pad[3][1], ".");
  Textkeyred(g, L.pad[3][2], "+/-", 3);
  Textkeyred(g, L.pad[4][0], "C/E", 3);
  Textkey(g, L.enter, "ENTER");
  if (mono) {
    // The parenthesised legends replace the first two: the keys are drawn afresh.
    Textkeyred(g, L.pad[3][2], "+/(-)", 4);
    Textkeyred(g, L.pad[4][0], "C/(E)", 4);
  }
  // 3. The function column at half size.
  gfx_set_text_style(g, LEGEND_FONT, 0);
  gfx_set_user_char_size(g, {.mul_x = 1, .div_x = 2, .mul_y = 1, .div_y = 2});
  Tworowkeyyel(g, L.function_key[0], "contrast", "increase");
  Tworowkeyyel(g, L.function_key[1], "contrast", "decrease");
  if (mono) {
    Textkeyred(g, L.function_key[3], "(P)ause", 2);
    Textkeyred(g, L.function_key[4], "(C)ontin", 2);
  } else {
    Textkeyred(g, L.function_key[3], "Pause", 1);
    Textkeyred(g, L.function_key[4], "Continue", 1);
  }
  // 4. Menu Recall.
  Tworowkeyyelhi2(g, L.menu_recall, "Menu Recall", mono ? "(ESC)" : "ESC");
  // 5. Soft keys and their arrows.
  gfx_set_text_style(g, LEGEND_FONT, 2);
  for (int i = 0; i < 6; i++) {
    Textkey(g, L.soft[i], "F" + std::to_string(i + 1));
    Arrow(g, L.soft_arrow[i], L.SW, L.ysize);
  }
  // 6. The power light.
  gfx_set_viewport(g, 0, 0, L.W, L.H, true);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_circle(g, L.power_x, L.power_y, L.power_r);
  gfx_set_fill(g, panel_colours.rGREEN);
  gfx_flood_fill(g, L.power_x, L.power_y, panel_colours.rWHITE);
  // 7. The status lights, all unlit.
  for (int i = 0; i < 8; i++) light_bar(g, L.light[i], panel_colours.rLIGHTBLUE);
  // 8. Stop.
  Stop(g, L.stop, mono ? "(S)top" : "Stop");
  // 9. The title bar.
  gfx_set_viewport(g, 0, 0, L.W, L.H, true);
  gfx_set_text_style(g, DEFAULT_FONT, 1);
  int th = gfx_text_height(g, "P");
  L.title = Rect{0, L.H - 2 * th, L.W, L.H};
  gfx_set_fill(g, panel_colours.rRED);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_bar3d(g, L.title.x1, L.title.y1, L.title.x2, L.title.y2, 5, false);
  gfx_out_text_xy(g, (L.W - gfx_text_width(g, TITLE_TEXT)) / 2, L.title.y1 + (2 * th - th) / 2,
                  TITLE_TEXT);
  // 10. The display.
  gfx_set_fill(g, panel_colours.rDARKGRAY);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_bar3d(g, L.display.x1, L.display.y1, L.display.x2, L.display.y2, 5, true);
  // 11. What is written into the display from now on.
  gfx_set_text_style(g, DISPLAY_FONT, 6);
  gfx_set_colour(g, mono ? 0 : 15);
  return L;
}

void panel_graphics_start(Gfx& g, int width, int height) {
  gfx_init(g, width, height);
  gfx_set_bk_colour(g, panel_colours.rBLUE);
  gfx_clear_device(g);
}
