// The picture of the operator panel (Term), drawn once to scale, and the parts that change
// later: the eight lights (Newlights) and the help box (Helpfunc).
#pragma once
#include <string>

#include "panelsim/panel_layout.h"
#include "platform/graphics/gfx.h"

// Term: draws the whole panel on g (whose size gives W and H) in the panel's order, ending
// with the display font and colour set for writing into the display. Returns the layout.
PanelLayout Term(Gfx& g);

// Newlights: redraws the eight status lights from a mask, bit 7 the top light; a bit of 0
// lights its light (rRED), 1 leaves it unlit (rLIGHTBLUE).
void Newlights(Gfx& g, const PanelLayout& L, int mask);
// Helpfunc: the help box, a plain bar over the middle of the panel with three centred lines.
void Helpfunc(Gfx& g, const PanelLayout& L, const std::string& l1, const std::string& l2,
              const std::string& l3);

constexpr const char* TITLE_TEXT = "Press F8 for help, F9 to start simulation, and F10 to end";

// The graphics screen as the panel starts it: width x height pixels, all in the background
// colour rBLUE.
void panel_graphics_start(Gfx& g, int width, int height);
