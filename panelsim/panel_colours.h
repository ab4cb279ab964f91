// The panel's colour variables. Every drawing of the panel takes its colours from here, so the
// monochrome palette is one switch: the colours become black or white and rflag selects the
// legends that carry parentheses.
#pragma once
#include <cstdint>

struct PanelColours {
  int16_t rBLUE = 1, rYELLOW = 14, rWHITE = 15, rCYAN = 3, rRED = 4, rLIGHTRED = 12, rLIGHTGRAY = 7,
          rDARKGRAY = 8, rGREEN = 2, rLIGHTBLUE = 9, rBROWN = 6;
  int16_t rflag = 0;
};

extern PanelColours rc;

void panel_colours_colour();  // the sixteen-colour values
void panel_colours_mono();    // black and white, legends with parentheses
