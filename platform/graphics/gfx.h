// The raster layer of kt610: an 8-bit framebuffer of palette indices (the 16-colour palette)
// and the drawing state the panel relies on: a viewport with or without clipping, a drawing
// colour, a solid fill colour, a text style and a current position. Every coordinate given to
// a drawing operation is relative to the viewport's top-left corner; with clipping on, nothing
// is drawn outside the viewport, and nothing is ever drawn outside the framebuffer.
//
// Errors: drawing cannot fail (what falls outside is left out). The operations that can fail,
// writing a picture (png_write.h) and opening the window (sdl_window.h), return 0 for success
// and -1 for failure; after a failure gfx_last_error() says what went wrong in words the user
// can be shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Viewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute, inclusive
  bool clip = true;
};

// The three fonts: a type of their own, so that a font and a size (both small numbers) cannot
// change places in a call.
enum class GfxFont : uint8_t { DEFAULT = 0, LEGEND = 1, DISPLAY = 2 };
constexpr GfxFont DEFAULT_FONT = GfxFont::DEFAULT;
constexpr GfxFont LEGEND_FONT = GfxFont::LEGEND;
constexpr GfxFont DISPLAY_FONT = GfxFont::DISPLAY;

// The user scale of a stroked font: mul / div of its normal size, across and down.
struct CharScale {
  int mul_x = 1, div_x = 1, mul_y = 1, div_y = 1;
};

struct TextStyle {
  GfxFont font = DEFAULT_FONT;
  int size = 1;  // 0: the user scale below
  CharScale user;
};

struct Gfx {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // width * height palette indices, row after row
  Viewport view;
  int colour = 15;       // lines, outlines, text
  int fill_colour = 15;  // bars, polygons, flood fill
  int bk_colour = 0;     // clearing
  TextStyle text;
  int cp_x = 0, cp_y = 0;  // current position, viewport-relative
  // Counts drawing into px, so that a viewer can tell without comparing whether anything
  // may have changed since it last looked.
  uint32_t changes = 0;
};

struct Point {
  int x, y;
};

// A saved rectangle of pixels.
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
};

// What the last failed operation went wrong with ("" when nothing has failed).
const char* gfx_last_error();

void gfx_init(Gfx& g, int width, int height);  // all pixels 0, whole screen viewport, clipped
int gfx_max_x(const Gfx& g);
int gfx_max_y(const Gfx& g);
uint8_t gfx_pixel_at(const Gfx& g, int x, int y);  // absolute; 0 outside the framebuffer

void gfx_set_viewport(Gfx& g, int x1, int y1, int x2, int y2, bool clip);
void gfx_clear_viewport(Gfx& g);  // the viewport filled with bk_colour, position (0, 0)
void gfx_clear_device(Gfx& g);    // the whole screen likewise, viewport reset to it
void gfx_set_colour(Gfx& g, int c);
void gfx_set_fill(Gfx& g, int c);  // solid fill in colour c
void gfx_set_bk_colour(Gfx& g, int c);

void gfx_put_pixel(Gfx& g, int x, int y, int c);
int gfx_get_pixel(const Gfx& g, int x, int y);  // -1 outside the framebuffer

void gfx_line(Gfx& g, int x1, int y1, int x2, int y2);
void gfx_rectangle(Gfx& g, int x1, int y1, int x2, int y2);
void gfx_bar(Gfx& g, int x1, int y1, int x2, int y2);  // filled, no outline
// Front face filled and outlined; a depth to the right and upwards (45 degrees), with the
// top face when top is set.
void gfx_bar3d(Gfx& g, int x1, int y1, int x2, int y2, int depth, bool top);
// Filled with the fill colour by the even-odd rule (pixel centres), then outlined in the
// drawing colour. The outline closes itself when the last point repeats the first.
void gfx_fill_poly(Gfx& g, const Point* pts, int n);
void gfx_draw_poly(Gfx& g, const Point* pts, int n);
void gfx_circle(Gfx& g, int cx, int cy, int r);
// Fills the 4-connected region around (x, y) of pixels not in the border colour, within the
// viewport.
void gfx_flood_fill(Gfx& g, int x, int y, int border);

Image gfx_get_image(const Gfx& g, int x1, int y1, int x2, int y2);
void gfx_put_image(Gfx& g, int x, int y, const Image& im);

// Text: the default 8 x 8 bitmap font scales by whole sizes; the stroked fonts by size or,
// with size 0, by the user scale (mul / div in each direction) of their normal size, size 2.
void gfx_set_text_style(Gfx& g, GfxFont font, int size);
void gfx_set_user_char_size(Gfx& g, const CharScale& scale);  // a div of 0 counts as 1
int gfx_text_width(const Gfx& g, const std::string& s);
int gfx_text_height(const Gfx& g, const std::string& s);
void gfx_out_text_xy(Gfx& g, int x, int y, const std::string& s);  // (x, y) the text's top left
void gfx_move_to(Gfx& g, int x, int y);
void gfx_out_text(Gfx& g, const std::string& s);  // at the current position, which moves on
