// Copies of the whole screen and drop shadows: screen-level services that pop-ups and the
// toolkit's own pull-down menus share.
#pragma once
#include <memory>
#include <vector>

#include "platform/textui/screen.h"

struct ScreenCopy {
  Cell cells[SCREEN_CELLS];
};
using ScreenCopyPtr = std::unique_ptr<ScreenCopy>;  // empty = none

ScreenCopyPtr save_screen();
void restore_screen(ScreenCopyPtr copy);

// The attributes that the shadow's cells had, in the order they were changed. Cells off the
// screen are skipped; a shadow of any size is kept (the largest the program draws has 109).
constexpr int SHADOW_ATTR = 7;
struct ShadowSave {
  std::vector<unsigned char> attrs;
};
using ShadowSavePtr = std::unique_ptr<ShadowSave>;  // empty = none

ShadowSavePtr draw_shadow(int window);
void remove_shadow(int window, ShadowSavePtr save);
