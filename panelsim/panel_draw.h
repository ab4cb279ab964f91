// The picture of the operator panel (Term), drawn once to scale, and the parts that change
// later: the eight lights (Newlights) and the help box (Helpfunc).
#pragma once
#include <string>

#include "panelsim/panel_layout.h"
#include "platform/graphics/gfx.h"

// Draws the whole panel on g (whose size gives W and H) in the panel's order, ending with
// the display font and colour set for writing into the display. Returns the layout.
PanelLayout Term(Gfx& g);

void Newlights(Gfx& g, const PanelLayout& L, int mask);  // bit 7 the top light; 0 lights it
void Helpfunc(Gfx& g, const PanelLayout& L, const std::string& l1, const std::string& l2,
              const std::string& l3);

constexpr const char* TITLE_TEXT = "Press F8 for help, F9 to start simulation, and F10 to end";

// The graphics screen as the panel starts it: width x height pixels, all in the background
// colour rBLUE.
void panel_graphics_start(Gfx& g, int width, int height);
