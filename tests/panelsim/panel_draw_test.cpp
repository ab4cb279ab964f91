// The panel drawn to scale: each part's rectangle is found by the colours of the pixels on and
// just outside its edges, at 640 x 480 and 640 x 350, in colour and in monochrome.
#include "panelsim/panel_draw.h"

#include <gtest/gtest.h>

#include "panelsim/panel_colours.h"
#include "panelsim/panel_keys.h"
#include "platform/graphics/gfx.h"

namespace {
constexpr int BLUE = 1, WHITE = 15, DARKGRAY = 8, YELLOW = 14, GREEN = 2, LIGHTBLUE = 9, RED = 4;

struct Box {
  const char* name;
  int x1, y1, x2, y2;
};

Gfx drawn(int h, bool mono = false) {
  if (mono)
    panel_colours_mono();
  else
    panel_colours_colour();
  Gfx g;
  panel_graphics_start(g, 640, h);
  Term(g);
  return g;
}

// The outline in WHITE on all four edges; outside the left, right, top and bottom edges the
// background (the 3-D faces are not filled); inside, near the bottom left corner, the body.
void expect_box(const Gfx& g, const Box& b, int body, int background = BLUE) {
  SCOPED_TRACE(b.name);
  int mx = (b.x1 + b.x2) / 2, my = (b.y1 + b.y2) / 2;
  EXPECT_EQ(gfx_pixel_at(g, b.x1, my), WHITE) << "left edge";
  EXPECT_EQ(gfx_pixel_at(g, b.x2, my), WHITE) << "right edge";
  EXPECT_EQ(gfx_pixel_at(g, mx, b.y1), WHITE) << "top edge";
  EXPECT_EQ(gfx_pixel_at(g, mx, b.y2), WHITE) << "bottom edge";
  EXPECT_EQ(gfx_pixel_at(g, b.x1 - 1, my), background) << "left of it";
  EXPECT_EQ(gfx_pixel_at(g, b.x2 + 1, my), background) << "right of it";
  EXPECT_EQ(gfx_pixel_at(g, mx, b.y1 - 1), background) << "above it";
  EXPECT_EQ(gfx_pixel_at(g, mx, b.y2 + 1), background) << "below it";
  EXPECT_EQ(gfx_pixel_at(g, b.x1 + 1, b.y2 - 1), body) << "inside";
}
}  // namespace

TEST(PanelDrawing, KeysAndDisplayAt640x480) {
  Gfx g = drawn(480);
  const int cols[3][2] = {{382, 445}, {457, 520}, {532, 595}};
  const int rows[5][2] = {{200, 239}, {252, 291}, {304, 343}, {356, 395}, {408, 447}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      expect_box(g, {"pad key", cols[c][0], rows[r][0], cols[c][1], rows[r][1]}, DARKGRAY);
  expect_box(g, {"C/E", 382, 408, 445, 447}, DARKGRAY);
  expect_box(g, {"ENTER", 457, 408, 595, 447}, DARKGRAY);
  for (int r : {0, 1, 3, 4})
    expect_box(g, {"function column", 235, rows[r][0], 319, rows[r][1]}, DARKGRAY);
  EXPECT_EQ(gfx_pixel_at(g, 277, 320), BLUE) << "no key in the function column's row 3";
  expect_box(g, {"Menu Recall", 41, 122, 146, 161}, DARKGRAY);
  for (int x : {167, 235, 303, 371, 439, 507})
    expect_box(g, {"soft key", x, 122, x + 47, 161}, DARKGRAY);
  expect_box(g, {"display", 151, 14, 575, 73}, DARKGRAY);
  expect_box(g, {"Stop", 71, 408, 142, 447}, YELLOW);
  // The soft-key arrows stand in the band above their keys, filled in brown.
  EXPECT_EQ(gfx_pixel_at(g, 167 + 23, 122 - 39 + 25), 6);
  EXPECT_EQ(gfx_pixel_at(g, 167 + 2, 122 - 39 + 25), BLUE);
  // The pad's arrows are cyan, inside keys 2, 4, 6 and 8.
  EXPECT_EQ(gfx_pixel_at(g, 457 + 31, 252 + 25), DARKGRAY) << "key 5 has no arrow";
  EXPECT_EQ(gfx_pixel_at(g, 457 + 31, 200 + 22), 3) << "up arrow on 2";
  EXPECT_EQ(gfx_pixel_at(g, 382 + 35, 252 + 19), 3) << "left arrow on 4";
  EXPECT_EQ(gfx_pixel_at(g, 532 + 28, 252 + 19), 3) << "right arrow on 6";
  EXPECT_EQ(gfx_pixel_at(g, 457 + 31, 304 + 17), 3) << "down arrow on 8";
}

TEST(PanelDrawing, LightsPowerLightAndTitleAt640x480) {
  Gfx g = drawn(480);
  for (int top : {239, 255, 276, 292, 313, 329, 350, 366})
    expect_box(g, {"light", 79, top, 89, top + 11}, LIGHTBLUE);
  // The power light: centre (106, 215), radius 7, green inside its white ring.
  EXPECT_EQ(gfx_pixel_at(g, 106, 215), GREEN);
  EXPECT_EQ(gfx_pixel_at(g, 106 + 6, 215), GREEN);
  EXPECT_EQ(gfx_pixel_at(g, 106 + 7, 215), WHITE);
  EXPECT_EQ(gfx_pixel_at(g, 106 - 7, 215), WHITE);
  EXPECT_EQ(gfx_pixel_at(g, 106, 215 - 7), WHITE);
  EXPECT_EQ(gfx_pixel_at(g, 106, 215 + 7), WHITE);
  EXPECT_EQ(gfx_pixel_at(g, 106 + 8, 215), BLUE);
  EXPECT_EQ(gfx_pixel_at(g, 106, 215 - 8), BLUE);
  // The title bar: from y 463 (two heights of the 8-pixel font above the bottom) to 479.
  EXPECT_EQ(gfx_pixel_at(g, 300, 462), BLUE);
  EXPECT_EQ(gfx_pixel_at(g, 300, 463), WHITE);
  EXPECT_EQ(gfx_pixel_at(g, 5, 470), RED);
  EXPECT_EQ(gfx_pixel_at(g, 0, 470), WHITE);
  int white_in_text = 0;
  for (int x = 80; x < 560; x++) white_in_text += gfx_pixel_at(g, x, 470) == WHITE;
  EXPECT_GT(white_in_text, 40) << "the title text";
}

TEST(PanelDrawing, RowsAndDisplayAt640x350) {
  Gfx g = drawn(350);
  const int rows[5][2] = {{145, 174}, {183, 212}, {221, 250}, {259, 288}, {297, 326}};
  for (const auto& r : rows) expect_box(g, {"pad column 1", 382, r[0], 445, r[1]}, DARKGRAY);
  expect_box(g, {"display", 151, 7, 575, 50}, DARKGRAY);
  EXPECT_EQ(gfx_pixel_at(g, 300, 333), WHITE) << "title bar at 349 - 16";
}

TEST(PanelDrawing, HelpBoxAndLightsRedrawn) {
  Gfx g = drawn(480);
  PanelLayout L = panel_layout(639, 479);
  Helpfunc(g, L, "KT610 Simulator version 1.0", "line two", "Press any key to continue");
  EXPECT_EQ(gfx_pixel_at(g, 106, 191), RED);
  EXPECT_EQ(gfx_pixel_at(g, 532, 287), RED);
  EXPECT_NE(gfx_pixel_at(g, 105, 191), RED);
  EXPECT_NE(gfx_pixel_at(g, 533, 287), RED);
  EXPECT_NE(gfx_pixel_at(g, 532, 288), RED);
  int yellow = 0;
  for (uint8_t p : g.px) yellow += p == YELLOW;
  EXPECT_GT(yellow, 200) << "three lines of text";

  Newlights(g, L, 0x7F);
  EXPECT_EQ(gfx_pixel_at(g, 81, 239 + 9), RED) << "bit 7 is 0: the top light is lit";
  for (int top : {255, 276, 292, 313, 329, 350, 366})
    EXPECT_EQ(gfx_pixel_at(g, 81, top + 9), LIGHTBLUE);
  Newlights(g, L, 0xFE);
  EXPECT_EQ(gfx_pixel_at(g, 81, 239 + 9), LIGHTBLUE);
  EXPECT_EQ(gfx_pixel_at(g, 81, 366 + 9), RED);
}

TEST(PanelDrawing, MonochromeIsBlackAndWhiteWithParenthesisedLegends) {
  Gfx mono = drawn(480, true);
  for (uint8_t p : mono.px) ASSERT_TRUE(p == 0 || p == 15) << int(p);
  expect_box(mono, {"Stop", 71, 408, 142, 447}, 15, 0);
  expect_box(mono, {"pad key", 382, 200, 445, 239}, 15, 0);
  EXPECT_EQ(gfx_pixel_at(mono, 106, 215), 15) << "the power light";
  // A legend in parentheses is wider: the ink of each marked key spreads further.
  Gfx colour = drawn(480, false);
  auto ink = [](const Gfx& g, int x1, int y1, int x2, int y2, int ink_colour) {
    int lo = 9999, hi = -1;
    for (int y = y1 + 2; y < y2 - 1; y++)
      for (int x = x1 + 2; x < x2 - 1; x++)
        if (gfx_pixel_at(g, x, y) == ink_colour) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo;
  };
  struct Key {
    const char* name;
    int x1, y1, x2, y2;
  } keys[] = {{"Stop", 71, 408, 142, 447},      {"+/-", 532, 356, 595, 395},
              {"C/E", 382, 408, 445, 447},      {"Pause", 235, 356, 319, 395},
              {"Continue", 235, 408, 319, 447}, {"Menu Recall (ESC)", 41, 142, 146, 161}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    int m = ink(mono, k.x1, k.y1, k.x2, k.y2, 0);
    if (std::string(k.name) == "Continue") {
      EXPECT_GT(m, 0);  // "(C)ontin" is shorter than "Continue" but has its parentheses
      continue;
    }
    int c = std::max(ink(colour, k.x1, k.y1, k.x2, k.y2, YELLOW),
                     ink(colour, k.x1, k.y1, k.x2, k.y2, 12));
    if (std::string(k.name) == "Stop") c = ink(colour, k.x1, k.y1, k.x2, k.y2, 0);
    EXPECT_GT(m, c);
  }
}

TEST(PanelDrawing, EveryLegendFitsItsKeyAtBothHeights) {
  for (int h : {480, 350}) {
    for (bool mono : {false, true}) {
      Gfx g = drawn(h, mono);
      PanelLayout L = panel_layout(639, h - 1);
      // A key's body shows no legend ink on its outline rows and columns other than the
      // outline itself: scan one pixel inside every edge for the legend colour.
      int ink = mono ? 0 : YELLOW;
      auto clean_margin = [&](const Rect& r, int colour) {
        for (int x = r.x1 + 1; x < r.x2; x++)
          if (gfx_pixel_at(g, x, r.y1 + 1) == colour || gfx_pixel_at(g, x, r.y2 - 1) == colour)
            return false;
        for (int y = r.y1 + 1; y < r.y2; y++)
          if (gfx_pixel_at(g, r.x1 + 1, y) == colour || gfx_pixel_at(g, r.x2 - 1, y) == colour)
            return false;
        return true;
      };
      SCOPED_TRACE(std::to_string(h) + (mono ? " mono" : " colour"));
      for (int r = 0; r < 5; r++)
        for (int c = 0; c < (r == 4 ? 1 : 3); c++)
          EXPECT_TRUE(clean_margin(L.pad[r][c], ink)) << r << c;
      EXPECT_TRUE(clean_margin(L.enter, ink));
      for (int r : {0, 1, 3, 4}) EXPECT_TRUE(clean_margin(L.function_key[r], ink)) << r;
      EXPECT_TRUE(clean_margin(L.menu_recall, ink));
      for (const Rect& s : L.soft) EXPECT_TRUE(clean_margin(s, ink));
      EXPECT_TRUE(clean_margin(L.stop, 0));
    }
  }
}

TEST(PanelDrawing, DisplayHoldsTwoLinesOf41PositionsAtBothHeights) {
  for (int h : {480, 350}) {
    Gfx g = drawn(h);
    PanelLayout L = panel_layout(639, h - 1);
    int dw = L.display.x2 - L.display.x1, dh = L.display.y2 - L.display.y1;
    int cw = dw / 42, ch = gfx_text_height(g, "P");
    // Every character's ink fits its cell, so neighbours never touch.
    for (char c = 33; c < 127; c++) {
      Gfx cell;
      gfx_init(cell, 40, 40);
      cell.text = g.text;
      gfx_set_colour(cell, 15);
      gfx_out_text_xy(cell, 5, 5, std::string(1, c));
      int lo = 99, hi = -1;
      for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
          if (gfx_pixel_at(cell, x, y) == 15) lo = std::min(lo, x), hi = std::max(hi, x);
      EXPECT_LE(hi - lo + 1, cw) << c;
    }
    EXPECT_GT((dh - 2 * ch) / 3, 1) << h;
  }
}
