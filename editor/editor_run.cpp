// editor_run: a new EditBuffer is re-wrapped once to the window's width before the first key.
#include "editor/editor_run.h"

#include "editor/commands.h"
#include "editor/draw.h"
#include "editor/typing.h"
#include "editor/wrap.h"
#include "platform/textui/keyboard.h"

EditorHook before_key_hook = nullptr;
EditorHook unhandled_key_hook = nullptr;

void editor_run(EditBuffer* eb) {
  eb->quit = 0;
  if (eb->reformat == 1) {
    eb->reformat = 0;
    rewrap_all(eb);
    redraw_window(eb);
  }
  place_window_cursor(eb);
  while (eb->quit != 1) {
    if (before_key_hook && before_key_hook(eb) != 0) continue;
    eb->key = read_key();
    if (editor_dispatch(eb)) continue;
    if (unhandled_key_hook && unhandled_key_hook(eb) != 0) continue;
    editor_type_key(eb);
    place_window_cursor(eb);
  }
}
