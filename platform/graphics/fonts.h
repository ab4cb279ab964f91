// The compiled-in fonts. The tables are generated at build time by fontgen from a PSF console
// font (the 8 x 8 bitmap font) and two Hershey stroke fonts, so the program needs no font
// files at run time. Glyphs cover the printable ASCII characters 32 to 126; any other byte is
// drawn as '?'.
#pragma once
#include <cstdint>

constexpr int FONT_FIRST = 32;
constexpr int FONT_COUNT = 95;
constexpr int8_t STROKE_PEN_UP = -128;  // in the point list: lift the pen

struct StrokeGlyph {
  int8_t left, right;  // the advance is right - left
  uint16_t first;      // index of the first (x, y) pair in the font's points
  uint16_t count;      // pairs, pen-up marks included
};

struct StrokeFont {
  const StrokeGlyph* glyphs;  // FONT_COUNT of them
  const int8_t* points;       // x, y, x, y, ...; a pen-up mark is one pair of STROKE_PEN_UP
  int8_t cap_top;             // top and foot of "P": the text height is foot - top
  int8_t baseline;
};

extern const uint8_t font_bitmap_8x8[FONT_COUNT][8];  // rows top down, bit 7 the left pixel
extern const StrokeFont font_legend;                  // the larger stroked font (key legends)
extern const StrokeFont font_display;                 // the smaller one (the display)
