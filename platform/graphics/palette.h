// The 16-colour palette of the panel: the colours of the sixteen indices as the adapter shows
// them (black, blue, green, cyan, red, magenta, brown, light grey, dark grey, and the bright
// ones).
#pragma once
#include <cstdint>

struct Rgb {
  uint8_t r, g, b;
};

constexpr int PALETTE_SIZE = 16;
extern const Rgb palette16[PALETTE_SIZE];
inline Rgb palette_rgb(int index) { return palette16[index & 15]; }
