// The colour set in force.
#include "panelsim/panel_colours.h"

PanelColours rc;

void panel_colours_colour() { rc = PanelColours{}; }

void panel_colours_mono() {
  rc = PanelColours{};
  rc.rflag = 1;
  // Keys are filled with rDARKGRAY and lettered in rYELLOW, so 0 against 15 leaves black legends
  // on white.
  rc.rBLUE = rc.rYELLOW = rc.rCYAN = rc.rRED = rc.rLIGHTRED = 0;
  rc.rLIGHTGRAY = rc.rDARKGRAY = rc.rGREEN = rc.rLIGHTBLUE = rc.rBROWN = 15;
  rc.rWHITE = 15;
}
