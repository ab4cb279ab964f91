// The raster operations the panel relies on, checked pixel by pixel on the framebuffer.
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/graphics/fonts.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/png_write.h"
#include "platform/graphics/sdl_window.h"

namespace {
Gfx screen(int w = 64, int h = 48) {
  Gfx g;
  gfx_init(g, w, h);
  return g;
}

// Counts over the whole framebuffer, so a test for an exact number also catches pixels drawn where
// they do not belong.
int count(const Gfx& g, int colour) {
  int n = 0;
  for (uint8_t p : g.px) n += p == colour;
  return n;
}
}  // namespace

TEST(FloodFill, StopsAtTheBorderColourAndLeaksThroughAGap) {
  Gfx g = screen();
  gfx_set_colour(g, 15);
  gfx_rectangle(g, 10, 10, 30, 20);
  gfx_put_pixel(g, 20, 15, 4);  // another colour inside is no border: it is filled over
  gfx_set_fill(g, 2);
  gfx_flood_fill(g, 15, 15, 15);
  // The rectangle's edges are drawn at columns 10 and 30 and at rows 10 and 20, so the inside is
  // columns 11 to 29 and rows 11 to 19, the pixel of colour 4 included.
  EXPECT_EQ(count(g, 2), 19 * 9);
  EXPECT_EQ(gfx_pixel_at(g, 10, 15), 15);
  EXPECT_EQ(gfx_pixel_at(g, 9, 15), 0);
  EXPECT_EQ(gfx_pixel_at(g, 31, 15), 0);

  Gfx open = screen();
  gfx_set_colour(open, 15);
  gfx_rectangle(open, 10, 10, 30, 20);
  gfx_put_pixel(open, 30, 15, 0);  // a gap in the right edge
  gfx_set_fill(open, 2);
  gfx_flood_fill(open, 15, 15, 15);
  EXPECT_EQ(gfx_pixel_at(open, 40, 40), 2) << "the fill runs out through the gap";
  EXPECT_EQ(gfx_pixel_at(open, 10, 15), 15);
}

TEST(FloodFill, InTheBorderColourItselfEndsAndStaysInTheViewport) {
  Gfx g = screen();
  gfx_set_colour(g, 15);
  // The top of the circle is at row 24 - 8 = 16, so the pixel checked at row 15 is the first one
  // outside it.
  gfx_circle(g, 30, 24, 8);
  gfx_set_fill(g, 15);
  gfx_flood_fill(g, 30, 24, 15);  // would loop for ever without marks of its own
  EXPECT_EQ(gfx_pixel_at(g, 30, 24), 15);
  EXPECT_EQ(gfx_pixel_at(g, 30, 24 - 9), 0);

  Gfx v = screen();
  // The viewport holds columns 5 to 20 and rows 5 to 15, both ends included: 16 * 11 pixels.
  // Drawing calls count from its corner, so the fill starts at pixel (7, 7), while gfx_pixel_at
  // counts from the framebuffer's.
  gfx_set_viewport(v, 5, 5, 20, 15, true);
  gfx_set_fill(v, 3);
  gfx_flood_fill(v, 2, 2, 15);  // no border at all: the viewport bounds it
  EXPECT_EQ(count(v, 3), 16 * 11);
  EXPECT_EQ(gfx_pixel_at(v, 4, 5), 0);
  EXPECT_EQ(gfx_pixel_at(v, 5, 5), 3);
}

TEST(Polygon, EvenOddRuleAndPixelCentres) {
  Gfx g = screen(100, 100);
  gfx_set_colour(g, 15);
  gfx_set_fill(g, 2);
  // A pentagram: its inner pentagon is crossed twice, so it stays empty.
  Point star[6] = {{50, 5}, {79, 95}, {3, 39}, {97, 39}, {21, 95}, {50, 5}};
  gfx_fill_poly(g, star, 6);
  EXPECT_EQ(gfx_pixel_at(g, 50, 55), 0) << "the centre is outside by the even-odd rule";
  EXPECT_EQ(gfx_pixel_at(g, 50, 25), 2) << "a point of the star is inside";
  // In the left point of the star: at column 15 it reaches from the edge at row 39 down to about
  // row 48.
  EXPECT_EQ(gfx_pixel_at(g, 15, 41), 2);
  EXPECT_EQ(gfx_pixel_at(g, 50, 5), 15) << "outlined in the drawing colour";

  Gfx t = screen();
  gfx_set_colour(t, 2);
  gfx_set_fill(t, 2);
  Point tri[3] = {{0, 0}, {20, 0}, {0, 20}};  // not closed: the outline closes it
  gfx_fill_poly(t, tri, 3);
  EXPECT_EQ(gfx_pixel_at(t, 5, 5), 2);
  EXPECT_EQ(gfx_pixel_at(t, 15, 15), 0);
  EXPECT_EQ(gfx_pixel_at(t, 10, 10), 2) << "on the closing edge";
}

TEST(Viewport, ClipsEveryOperationAndCountsFromItsCorner) {
  Gfx g = screen();
  gfx_set_viewport(g, 10, 10, 20, 20, true);
  gfx_set_fill(g, 4);
  // Would cover pixels 5 to 40 both ways; the viewport keeps 10 to 20 of them, 11 each way.
  gfx_bar(g, -5, -5, 30, 30);
  EXPECT_EQ(count(g, 4), 11 * 11);
  EXPECT_EQ(gfx_pixel_at(g, 9, 15), 0);
  EXPECT_EQ(gfx_pixel_at(g, 21, 15), 0);
  EXPECT_EQ(gfx_pixel_at(g, 20, 20), 4);
  gfx_set_colour(g, 15);
  gfx_line(g, -10, 5, 40, 5);
  EXPECT_EQ(gfx_pixel_at(g, 9, 15), 0);
  EXPECT_EQ(gfx_pixel_at(g, 10, 15), 15);
  gfx_set_text_style(g, DEFAULT_FONT, 1);
  gfx_out_text_xy(g, 8, 0, "WW");  // runs out of the viewport's right edge
  // Column 21 is the first outside: the text starts at 10 + 8 = 18 and two characters of 8 pixels
  // would reach column 33.
  for (int y = 0; y < 48; y++) EXPECT_NE(gfx_pixel_at(g, 21, y), 15) << y;
  // On the framebuffer the corners are (-10, -10), (50, -10) and (50, 50). Pixel (25, 25) lies on
  // the long edge, so it would be coloured if polygons were not clipped.
  Point p[4] = {{-20, -20}, {40, -20}, {40, 40}, {-20, -20}};
  gfx_set_fill(g, 6);
  gfx_fill_poly(g, p, 4);
  EXPECT_EQ(gfx_pixel_at(g, 25, 25), 0);

  // Without clipping the viewport only moves the origin; the framebuffer still bounds it.
  gfx_set_viewport(g, 10, 10, 20, 20, false);
  gfx_set_fill(g, 5);
  gfx_bar(g, 0, 0, 100, 100);
  EXPECT_EQ(gfx_pixel_at(g, 63, 47), 5);
  EXPECT_EQ(gfx_pixel_at(g, 9, 9), 0);
}

TEST(Bar3d, FrontFaceDepthAndTopFace) {
  Gfx g = screen();
  gfx_set_colour(g, 15);
  gfx_set_fill(g, 8);
  // The depth of 5 moves the back edges 5 right and 5 up: the side's to column 35, the top's to
  // row 15. Row 17 is thus inside the top face.
  gfx_bar3d(g, 10, 20, 30, 40, 5, true);
  EXPECT_EQ(gfx_pixel_at(g, 20, 30), 8);
  EXPECT_EQ(gfx_pixel_at(g, 10, 30), 15);
  EXPECT_EQ(gfx_pixel_at(g, 35, 30), 15) << "back edge of the side face";
  EXPECT_EQ(gfx_pixel_at(g, 20, 15), 15) << "back edge of the top face";
  EXPECT_EQ(gfx_pixel_at(g, 20, 17), 0) << "the faces are not filled";
  Gfx n = screen();
  gfx_set_colour(n, 15);
  gfx_bar3d(n, 10, 20, 30, 40, 5, false);
  EXPECT_EQ(gfx_pixel_at(n, 20, 15), 0) << "no top face";
  EXPECT_EQ(gfx_pixel_at(n, 35, 30), 15);
}

TEST(Image, SavedRectanglePutBackElsewhereAndOverClutter) {
  Gfx g = screen();
  gfx_set_colour(g, 14);
  gfx_line(g, 2, 2, 9, 6);
  // A second colour in the lower left corner, so a copy turned over or mirrored would not match.
  gfx_put_pixel(g, 2, 6, 3);
  Image im = gfx_get_image(g, 2, 2, 9, 6);
  ASSERT_EQ(im.w, 8);
  ASSERT_EQ(im.h, 5);
  gfx_set_fill(g, 12);
  gfx_bar(g, 30, 30, 50, 40);
  gfx_put_image(g, 31, 32, im);
  // The background pixels of the image must overwrite the bar as well: a put that skipped colour 0
  // would leave 12 behind.
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(gfx_pixel_at(g, 31 + x, 32 + y), gfx_pixel_at(g, 2 + x, 2 + y));
  EXPECT_EQ(gfx_pixel_at(g, 30, 32), 12);
  EXPECT_EQ(gfx_pixel_at(g, 39, 32), 12);
  // An image taken across the screen's edge holds 0 there and puts back what it holds.
  Image edge = gfx_get_image(g, 60, 40, 70, 50);
  EXPECT_EQ(edge.w, 11);
  gfx_put_image(g, 60, 40, edge);
}

// Images are copied a row at a time: they must take and put exactly the pixels that
// gfx_get_pixel and gfx_put_pixel would, one by one, in any viewport, clipped or not, across
// the framebuffer's edges.
TEST(Image, RowCopiesAgreeWithPixelByPixel) {
  struct Case {
    Viewport view;
    int x1, y1, x2, y2;  // the rectangle taken, then put back at (x1 + 3, y1 - 2)
  } cases[] = {
      {{0, 0, 63, 47, true}, 2, 2, 9, 6},       {{0, 0, 63, 47, true}, -5, -4, 10, 8},
      {{0, 0, 63, 47, true}, 55, 40, 70, 52},   {{10, 8, 30, 20, true}, -3, -3, 25, 15},
      {{10, 8, 30, 20, false}, -3, -3, 25, 15}, {{10, 8, 30, 20, false}, 40, 30, 60, 45},
      {{40, 30, 63, 47, true}, 20, 10, 2, 1},   {{0, 0, 63, 47, false}, -20, -20, -10, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.view.x1) + "," + std::to_string(c.x1) + "," +
                 std::to_string(c.y1) + (c.view.clip ? " clipped" : ""));
    Gfx g = screen();
    // Neighbours differ by 7 and pixels one row apart by 197, modulo 251, so a copy shifted by a
    // column or a row shows up.
    for (size_t i = 0; i < g.px.size(); i++) g.px[i] = uint8_t(i * 7 % 251);
    g.view = c.view;
    const Image im = gfx_get_image(g, c.x1, c.y1, c.x2, c.y2);
    // The corners may be given in either order: the case 20, 10, 2, 1 has its upper left at (2,
    // 1).
    const int lx = std::min(c.x1, c.x2), ly = std::min(c.y1, c.y2);
    for (int y = 0; y < im.h; y++)
      for (int x = 0; x < im.w; x++) {
        // The image must hold 0 wherever gfx_get_pixel gives a negative result.
        const int want = gfx_get_pixel(g, lx + x, ly + y);
        ASSERT_EQ(im.px[size_t(y * im.w + x)], want < 0 ? 0 : want) << x << "," << y;
      }
    // Copied before either put, so both ways start from the same picture.
    Gfx by_pixel = g;
    for (int y = 0; y < im.h; y++)
      for (int x = 0; x < im.w; x++)
        gfx_put_pixel(by_pixel, lx + 3 + x, ly - 2 + y, im.px[size_t(y * im.w + x)]);
    gfx_put_image(g, lx + 3, ly - 2, im);
    EXPECT_EQ(g.px, by_pixel.px);
    EXPECT_EQ(g.changes, by_pixel.changes);
  }
}

TEST(Text, WidthsAddUpAndInkStaysInsideTheTextBox) {
  Gfx g = screen(400, 100);
  struct Case {
    GfxFont font;
    int size;
  } cases[] = {
      {DEFAULT_FONT, 1}, {DEFAULT_FONT, 2}, {LEGEND_FONT, 1}, {LEGEND_FONT, 2}, {DISPLAY_FONT, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.font) * 10 + c.size);
    // A fresh picture for each case, or ink left by the case before would widen the box measured
    // below.
    gfx_init(g, 400, 100);
    gfx_set_text_style(g, c.font, c.size);
    std::string legend = "ENTER";
    int w = gfx_text_width(g, legend), h = gfx_text_height(g, legend);
    int sum = 0;
    for (char ch : legend) sum += gfx_text_width(g, std::string(1, ch));
    // A character's width does not depend on its neighbours, so widths measured one by one can be
    // added up.
    EXPECT_EQ(w, sum);
    EXPECT_GT(w, 0);
    gfx_set_colour(g, 15);
    gfx_out_text_xy(g, 20, 20, legend);
    // Start values outside the 400 x 100 picture, so the first ink pixel replaces them; with no
    // ink at all maxy stays -1 and the last check fails.
    int minx = 999, maxx = -1, miny = 999, maxy = -1;
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 400; x++)
        if (gfx_pixel_at(g, x, y) == 15) {
          minx = std::min(minx, x), maxx = std::max(maxx, x);
          miny = std::min(miny, y), maxy = std::max(maxy, y);
        }
    EXPECT_GE(minx, 20);
    EXPECT_LT(maxx, 20 + w);
    EXPECT_GE(miny, 20);
    EXPECT_LE(maxy, 20 + h) << "capitals stand between the top and the foot";
    EXPECT_GE(maxy, 20 + h * 3 / 4);
  }
  // The bitmap font is 8 x 8 a character; the stroked ones scale with their size.
  gfx_set_text_style(g, DEFAULT_FONT, 1);
  EXPECT_EQ(gfx_text_width(g, "Press"), 40);
  EXPECT_EQ(gfx_text_height(g, "P"), 8);
  gfx_set_text_style(g, LEGEND_FONT, 1);
  int w1 = gfx_text_width(g, "Continue"), h1 = gfx_text_height(g, "P");
  gfx_set_text_style(g, LEGEND_FONT, 2);
  // Each letter's width may be rounded on its own, so the eight letters are allowed a pixel each.
  EXPECT_NEAR(gfx_text_width(g, "Continue"), 2 * w1, 8);
  EXPECT_NEAR(gfx_text_height(g, "P"), 2 * h1, 1);
  // With size 0 the factors set by gfx_set_user_char_size apply; 1/2 both ways must come out about
  // as wide as size 1.
  gfx_set_text_style(g, LEGEND_FONT, 0);
  gfx_set_user_char_size(g, {.mul_x = 1, .div_x = 2, .mul_y = 1, .div_y = 2});
  EXPECT_NEAR(gfx_text_width(g, "Continue"), w1, 8) << "half of the normal size";
  // A byte with no glyph is drawn as '?'.
  gfx_set_text_style(g, DISPLAY_FONT, 6);
  EXPECT_EQ(gfx_text_width(g, "\x01\xC8"), gfx_text_width(g, "??"));
}

TEST(Png, WrittenAndReadBackWithThePaletteColours) {
  Gfx g = screen(16, 4);
  gfx_put_pixel(g, 0, 0, 1);
  // The last pixel of the last row, so a wrong row length or order in the file shows up below.
  gfx_put_pixel(g, 15, 3, 14);
  std::string path = std::string(WB_BINARY_DIR) + "/graphics_test.png";
  ASSERT_EQ(gfx_write_png(g, path), 0) << gfx_last_error();
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&im, path.c_str()));
  im.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(im));
  ASSERT_TRUE(png_image_finish_read(&im, nullptr, buf.data(), 0, nullptr));
  EXPECT_EQ(im.width, 16u);
  EXPECT_EQ(im.height, 4u);
  EXPECT_EQ(buf[2], 0xAA) << "blue";
  // Three bytes a pixel: (3 * 16 + 15) * 3 = 189, the red of the last pixel in a buffer of 192.
  size_t last = (3 * 16 + 15) * 3;
  EXPECT_EQ(buf[last], 0xFF);
  EXPECT_EQ(buf[last + 1], 0xFF);
  EXPECT_EQ(buf[last + 2], 0x55) << "yellow";
  std::remove(path.c_str());
  EXPECT_NE(gfx_write_png(g, "/nonexistent-folder/x.png"), 0);
  EXPECT_NE(std::string(gfx_last_error()).find("/nonexistent-folder/x.png"), std::string::npos);
}

// Keys with no character get 256 plus their DOS scan code, F1 being 256 + 59 = 315; the others get
// their control character, such as 13 for Enter, and 0 means that the press gives no code.
TEST(WindowKeys, SdlKeysBecomeDosCodes) {
  struct Case {
    int sym, mod, code;
  } cases[] = {
      {SDLK_F1, 0, 315},      {SDLK_F6, 0, 320},      {SDLK_F8, 0, 322},
      {SDLK_F9, 0, 323},      {SDLK_F10, 0, 324},     {SDLK_F12, 0, 390},
      {SDLK_RETURN, 0, 13},   {SDLK_KP_ENTER, 0, 13}, {SDLK_ESCAPE, 0, 27},
      {SDLK_BACKSPACE, 0, 8}, {SDLK_TAB, 0, 9},       {SDLK_TAB, KMOD_LSHIFT, 271},
      {SDLK_UP, 0, 328},      {SDLK_DELETE, 0, 339},  {SDLK_c, KMOD_LCTRL, 3},
      {SDLK_a, 0, 0},  // printable keys come as text, not as key presses
      {SDLK_5, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx_window_dos_key(c.sym, c.mod), c.code) << c.sym;
  EXPECT_EQ(gfx_window_close_key(), 324) << "closing the window is F10";
}
