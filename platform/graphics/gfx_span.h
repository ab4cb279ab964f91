// One horizontal run of pixels in viewport coordinates, clipped: shared by the fills.
#pragma once
#include "platform/graphics/gfx.h"

void gfx_fill_span(Gfx& g, int y, int xa, int xb, int c);
