// The panel's colour variables. Every drawing of the panel takes its colours from here, so the
// monochrome palette is one switch: the colours become black or white and rflag selects the
// legends that carry parentheses.
#pragma once
#include <cstdint>

// The colours in force, each a palette number (0-15) named for the colour it has on a colour
// screen: rBLUE the background; rYELLOW the legends, the Stop key and the help text; rWHITE the
// outlines; rCYAN the pad's arrows; rRED a lit light, the title bar, the help box and Stop's
// letter; rLIGHTRED a legend's marked letter; rDARKGRAY the keys and the display; rGREEN the
// power light; rLIGHTBLUE an unlit light; rBROWN the soft keys' arrows; rLIGHTGRAY is kept but
// not drawn with. rflag: 1 while the monochrome palette is on.
struct PanelColours {
  int16_t rBLUE = 1, rYELLOW = 14, rWHITE = 15, rCYAN = 3, rRED = 4, rLIGHTRED = 12, rLIGHTGRAY = 7,
          rDARKGRAY = 8, rGREEN = 2, rLIGHTBLUE = 9, rBROWN = 6;
  int16_t rflag = 0;
};

extern PanelColours panel_colours;

void panel_colours_colour();  // the sixteen-colour values
void panel_colours_mono();    // black and white, legends with parentheses
