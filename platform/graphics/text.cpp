// Text in the three fonts. The bitmap font is 8 x 8 pixels at size 1 and grows by whole
// factors. The stroked fonts are scaled from their design grid. The legend font is 1/3 pixel
// per grid unit across and 9/25 down at size 1, so that the widest legend, "(S)top" at size
// 2, fits its key, and "Stop" with its descender fits the 29-pixel keys of 640 x 350; the display
// font is 1/15 per unit and size, so that at size 6 two lines of 41 positions fit the display at
// 640 x 480 and at 640 x 350.
#include <cmath>

#include "platform/graphics/fonts.h"
#include "platform/graphics/gfx.h"

namespace {
struct Scale {
  int num_x, den_x, num_y, den_y;  // pixels = grid units * num / den
};

const StrokeFont* stroke_font(GfxFont font) {
  if (font == LEGEND_FONT) return &font_legend;
  if (font == DISPLAY_FONT) return &font_display;
  return nullptr;
}

Scale scale_of(const TextStyle& t) {
  // Pixels per grid unit at size 1, across and down.
  int nx = 8, dx = 1, ny = 8, dy = 1;
  if (t.font == LEGEND_FONT) nx = 1, dx = 3, ny = 9, dy = 25;
  if (t.font == DISPLAY_FONT) nx = 1, dx = 15, ny = 1, dy = 15;
  // The user scale works on a stroked font's normal size, which is its size 2.
  int normal = t.font == DEFAULT_FONT ? 1 : 2;
  if (t.size == 0)
    return {nx * normal * t.user.mul_x, dx * (t.user.div_x ? t.user.div_x : 1),
            ny * normal * t.user.mul_y, dy * (t.user.div_y ? t.user.div_y : 1)};
  return {nx * t.size, dx, ny * t.size, dy};
}

int glyph_index(unsigned char c) {
  return (c >= FONT_FIRST && c < FONT_FIRST + FONT_COUNT) ? c - FONT_FIRST : '?' - FONT_FIRST;
}

int scaled(int v, int num, int den) { return int(std::floor(double(v) * num / den + 0.5)); }

// Draws one character with its top left at (x, y); returns its advance.
int draw_char(Gfx& g, int x, int y, unsigned char c) {
  Scale s = scale_of(g.text);
  const StrokeFont* f = stroke_font(g.text.font);
  int gi = glyph_index(c);
  if (!f) {
    int fx = s.num_x / 8 ? s.num_x / 8 : 1, fy = s.num_y / 8 ? s.num_y / 8 : 1;
    for (int r = 0; r < 8; r++)
      for (int b = 0; b < 8; b++)
        if (font_bitmap_8x8[gi][r] & (0x80 >> b))
          for (int yy = 0; yy < fy; yy++)
            for (int xx = 0; xx < fx; xx++)
              gfx_put_pixel(g, x + b * fx + xx, y + r * fy + yy, g.colour);
    return 8 * fx;
  }
  const StrokeGlyph& gl = f->glyphs[gi];
  bool down = false;
  int px = 0, py = 0;
  for (int k = 0; k < gl.count; k++) {
    int gx = f->points[2 * (gl.first + k)], gy = f->points[2 * (gl.first + k) + 1];
    if (gx == STROKE_PEN_UP) {
      down = false;
      continue;
    }
    int nx = x + scaled(gx - gl.left, s.num_x, s.den_x),
        ny = y + scaled(gy - f->cap_top, s.num_y, s.den_y);
    if (down) {
      gfx_line(g, px, py, nx, ny);
    } else if (k + 1 == gl.count || f->points[2 * (gl.first + k + 1)] == STROKE_PEN_UP) {
      gfx_put_pixel(g, nx, ny, g.colour);  // a lone point
    }
    px = nx;
    py = ny;
    down = true;
  }
  return scaled(gl.right - gl.left, s.num_x, s.den_x);
}
}  // namespace

void gfx_set_text_style(Gfx& g, GfxFont font, int size) {
  g.text.font = font;
  g.text.size = size;
}

void gfx_set_user_char_size(Gfx& g, const CharScale& scale) {
  g.text.user = scale;
  if (!g.text.user.div_x) g.text.user.div_x = 1;
  if (!g.text.user.div_y) g.text.user.div_y = 1;
}

int gfx_text_width(const Gfx& g, const std::string& str) {
  Scale s = scale_of(g.text);
  const StrokeFont* f = stroke_font(g.text.font);
  int w = 0;
  for (unsigned char c : str) {
    if (!f) {
      w += 8 * (s.num_x / 8 ? s.num_x / 8 : 1);
    } else {
      const StrokeGlyph& gl = f->glyphs[glyph_index(c)];
      w += scaled(gl.right - gl.left, s.num_x, s.den_x);
    }
  }
  return w;
}

int gfx_text_height(const Gfx& g, const std::string&) {
  Scale s = scale_of(g.text);
  const StrokeFont* f = stroke_font(g.text.font);
  if (!f) return 8 * (s.num_y / 8 ? s.num_y / 8 : 1);
  return scaled(f->baseline - f->cap_top, s.num_y, s.den_y);
}

void gfx_out_text_xy(Gfx& g, int x, int y, const std::string& str) {
  for (unsigned char c : str) x += draw_char(g, x, y, c);
}

void gfx_move_to(Gfx& g, int x, int y) {
  g.cp_x = x;
  g.cp_y = y;
}

void gfx_out_text(Gfx& g, const std::string& str) {
  gfx_out_text_xy(g, g.cp_x, g.cp_y, str);
  g.cp_x += gfx_text_width(g, str);
}
