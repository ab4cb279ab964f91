// The key kinds of the panel. Each key is drawn in a viewport equal to its rectangle (without
// clipping, so that its 3-D edge shows): filled with rDARKGRAY, outlined as a 3-D bar of
// depth 5 with a top face in rWHITE, then its legend in the current text style; afterwards the
// drawing colour is rWHITE again.
#pragma once
#include <string>

#include "panelsim/panel_layout.h"
#include "platform/graphics/gfx.h"

// Numkey: a digit key of the pad, its legend in rYELLOW at x = the legend's own width.
void Numkey(Gfx& g, const Rect& r, const std::string& legend);
// Textkey: a key with one line of legend in rYELLOW, centred.
void Textkey(Gfx& g, const Rect& r, const std::string& legend);
// Textkeyred: as Textkey, the legend's n-th character (from 1) drawn alone in rLIGHTRED.
void Textkeyred(Gfx& g, const Rect& r, const std::string& legend, int n);
// Tworowkeyyel: two lines of legend, each centred, both in rYELLOW.
void Tworowkeyyel(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2);
// Tworowkeyyelhi2: as Tworowkeyyel, the second line highlighted in rLIGHTRED.
void Tworowkeyyelhi2(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2);
// Stop: the Stop button, filled with rYELLOW (15 in monochrome), its legend centred in black
// with the first letter in rRED.
void Stop(Gfx& g, const Rect& r, const std::string& legend);
// A filled polygon of points relative to the viewport's corner, closed by its first point.
void panel_polygon(Gfx& g, const Point* pts, int n, int fill);
