// The colour set in force.
#include "panelsim/panel_colours.h"

PanelColours panel_colours;

void panel_colours_colour() { panel_colours = PanelColours{}; }

void panel_colours_mono() {
  PanelColours& c = panel_colours;
  c = PanelColours{};
  c.rflag = 1;
  // Lit lights (rRED) turn black and unlit ones (rLIGHTBLUE) white, so the two still differ
  // without colour.
  c.rBLUE = c.rYELLOW = c.rCYAN = c.rRED = c.rLIGHTRED = 0;
  c.rLIGHTGRAY = c.rDARKGRAY = c.rGREEN = c.rLIGHTBLUE = c.rBROWN = 15;
  c.rWHITE = 15;
}
