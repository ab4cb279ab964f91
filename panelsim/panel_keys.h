// The key kinds of the panel. Each key is drawn in a viewport equal to its rectangle (without
// clipping, so that its 3-D edge shows): filled with rDARKGRAY, outlined as a 3-D bar of
// depth 5 with a top face in rWHITE, then its legend in the current text style; afterwards the
// drawing colour is rWHITE again.
#pragma once
#include <string>

#include "panelsim/panel_layout.h"
#include "platform/graphics/gfx.h"

void Numkey(Gfx& g, const Rect& r, const std::string& legend);   // legend at x = its width
void Textkey(Gfx& g, const Rect& r, const std::string& legend);  // centred
void Textkeyred(Gfx& g, const Rect& r, const std::string& legend, int n);  // n-th char in red
void Tworowkeyyel(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2);
void Tworowkeyyelhi2(Gfx& g, const Rect& r, const std::string& l1, const std::string& l2);
void Stop(Gfx& g, const Rect& r, const std::string& legend);  // yellow key, red first letter
// A filled polygon of points relative to the viewport's corner, closed by its first point.
void panel_polygon(Gfx& g, const Point* pts, int n, int fill);
