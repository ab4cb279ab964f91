// Drawing of the key kinds. The six kinds differ only in their body's fill, where the legend
// stands and the colours of its lines and of a marked letter: each describes its face, and
// one drawer draws every face.
#include "panelsim/panel_keys.h"

#include "panelsim/panel_colours.h"

namespace {
// Where the legend stands: one line at x = its own width or centred, or two lines centred.
enum class Place { AT_OWN_WIDTH, CENTRED, TWO_ROWS };

// A line of legend in `colour`; its character number `mark` (from 1; none when outside the
// text) is blanked in the line and drawn alone in `mark_colour`, where it stands in the text.
struct LegendLine {
  std::string text;
  int colour = 0;
  int mark = 0;
  int mark_colour = 0;
};

struct KeyFace {
  int fill = 0;
  Place place = Place::CENTRED;
  LegendLine line1 = {}, line2 = {};  // line2 only in two rows
};

bool marked(const LegendLine& l) { return l.mark >= 1 && l.mark <= int(l.text.size()); }

// The line as drawn in its own colour: measured and centred as it is drawn, blank included.
std::string shown(const LegendLine& l) {
  std::string s = l.text;
  if (marked(l)) s[size_t(l.mark - 1)] = ' ';
  return s;
}

void draw_line(Gfx& g, int x, int y, const LegendLine& l, const std::string& s) {
  gfx_set_colour(g, l.colour);
  gfx_out_text_xy(g, x, y, s);
  if (!marked(l)) return;
  std::string letter(1, l.text[size_t(l.mark - 1)]);
  gfx_set_colour(g, l.mark_colour);
  gfx_out_text_xy(
      g, x + gfx_text_width(g, l.text.substr(0, size_t(l.mark))) - gfx_text_width(g, letter), y,
      letter);
}

void draw_key(Gfx& g, const Rect& r, const KeyFace& f) {
  gfx_set_viewport(g, r.x1, r.y1, r.x2, r.y2, false);
  int w = r.x2 - r.x1, h = r.y2 - r.y1;
  gfx_set_fill(g, f.fill);
  gfx_set_colour(g, panel_colours.rWHITE);
  gfx_bar3d(g, 0, 0, w, h, 5, true);
  std::string s1 = shown(f.line1);
  int t1 = gfx_text_height(g, s1);
  switch (f.place) {
    case Place::AT_OWN_WIDTH:
      draw_line(g, gfx_text_width(g, s1), (h - t1) / 2, f.line1, s1);
      break;
    case Place::CENTRED:
      draw_line(g, (w - gfx_text_width(g, s1)) / 2, (h - t1) / 2, f.line1, s1);
      break;
    case Place::TWO_ROWS: {
      std::string s2 = shown(f.line2);
      int t2 = gfx_text_height(g, s2);
      int s = (h - t1 - t2) / 3;
      draw_line(g, (w - gfx_text_width(g, s1)) / 2, s, f.line1, s1);
      draw_line(g, (w - gfx_text_width(g, s2)) / 2, t1 + 2 * s, f.line2, s2);
      break;
    }
  }
  gfx_set_colour(g, panel_colours.rWHITE);
}

LegendLine yellow(const std::string& text) {
  return {.text = text, .colour = panel_colours.rYELLOW};
}
}  // namespace

void Numkey(Gfx& g, const Rect& r, const std::string& legend) {
  draw_key(
      g, r,
      {.fill = panel_colours.rDARKGRAY, .place = Place::AT_OWN_WIDTH, .line1 = yellow(legend)});
}

void Textkey(Gfx& g, const Rect& r, const std::string& legend) {
  draw_key(g, r, {.fill = panel_colours.rDARKGRAY, .line1 = yellow(legend)});
}

void Textkeyred(Gfx& g, const Rect& r, const std::string& legend, int n) {
  if (n < 1 || n > int(legend.size())) n = 1;  // a number outside the legend marks its first
  draw_key(g, r,
           {.fill = panel_colours.rDARKGRAY,
            .line1 = {.text = legend,
                      .colour = panel_colours.rYELLOW,
                      .mark = n,
                      .mark_colour = panel_colours.rLIGHTRED}});
}

void Tworowkeyyel(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2) {
  draw_key(g, r,
           {.fill = panel_colours.rDARKGRAY,
            .place = Place::TWO_ROWS,
            .line1 = yellow(l1),
            .line2 = yellow(l2)});
}

void Tworowkeyyelhi2(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2) {
  draw_key(g, r,
           {.fill = panel_colours.rDARKGRAY,
            .place = Place::TWO_ROWS,
            .line1 = yellow(l1),
            .line2 = {.text = l2, .colour = panel_colours.rLIGHTRED}});
}

void Stop(Gfx& g, const Rect& r, const std::string& legend) {
  draw_key(g, r,
           {.fill = panel_colours.rflag ? 15 : panel_colours.rYELLOW,
            .line1 = {.text = legend, .colour = 0, .mark = 1, .mark_colour = panel_colours.rRED}});
}

void panel_polygon(Gfx& g, const Point* pts, int n, int fill) {
  gfx_set_fill(g, fill);
  gfx_fill_poly(g, pts, n);
}
