// Screen copies and drop shadows.
#include "platform/textui/screen_copy.h"

#include <cstring>
#include <new>

#include "platform/textui/window.h"

ScreenCopyPtr save_screen() {
  ScreenCopyPtr copy(new (std::nothrow) ScreenCopy);
  if (copy) std::memcpy(copy->cells, video_memory(), sizeof copy->cells);
  return copy;
}

void restore_screen(ScreenCopyPtr copy) {
  if (copy) std::memcpy(video_memory(), copy->cells, sizeof copy->cells);
}

namespace {
// Visits the shadow's cells in their fixed order: the two columns left of the window from the
// row below its top to the row below its bottom, then the row below it from its left column
// to two short of its right. Cells off the screen are skipped.
template <typename Visit>
void for_each_shadow_cell(int top, int left, int bottom, int right, Visit visit) {
  auto on_screen = [](int r, int c) {
    return r >= 0 && r < SCREEN_ROWS && c >= 0 && c < SCREEN_COLS;
  };
  for (int r = top + 1; r <= bottom + 1; r++)
    for (int c = left - 2; c <= left - 1; c++)
      if (on_screen(r, c)) visit(screen_cell(r, c));
  for (int c = left; c <= right - 2; c++)
    if (on_screen(bottom + 1, c)) visit(screen_cell(bottom + 1, c));
}
}  // namespace

ShadowSavePtr draw_shadow(int window) {
  if (video.io_mode == 2) return nullptr;
  int top, left, bottom, right;
  if (window_bounds(window, &top, &left, &bottom, &right) < 0) return nullptr;
  ShadowSavePtr save(new (std::nothrow) ShadowSave);
  if (!save) return nullptr;
  for_each_shadow_cell(top, left, bottom, right, [&](Cell& cell) {
    save->attrs.push_back(cell.attr);
    cell.attr = SHADOW_ATTR;
  });
  return save;
}

void remove_shadow(int window, ShadowSavePtr save) {
  if (!save) return;
  int top, left, bottom, right;
  if (window_bounds(window, &top, &left, &bottom, &right) < 0) return;
  size_t i = 0;
  for_each_shadow_cell(top, left, bottom, right, [&](Cell& cell) {
    if (i < save->attrs.size()) cell.attr = save->attrs[i++];
  });
}
