// Writes the framebuffer as a PNG picture through libpng: 8-bit RGB, the palette's colours.
#pragma once
#include <string>

#include "platform/graphics/gfx.h"

// 0, or -1 when the file cannot be made or the write failed (a partly written file is
// removed).
int gfx_write_png(const Gfx& g, const std::string& path);
