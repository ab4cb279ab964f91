// editor_create and editor_destroy: the window, the information-line text and the EditBuffer
// are made and ended together, and nothing is left behind when one of them fails.
#include "editor/editor_window.h"

#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/popup.h"

namespace {

// The inverse of the normal colour, blink bit dropped: the block-marking colour.
int highlight_of(int attr) { return ((attr & 0x0F) << 4 | (attr >> 4 & 0x07)) & 0x7F; }

const char* last_error = "";

EditBuffer* refuse(const char* why) {
  last_error = why;
  return nullptr;
}

}  // namespace

const char* editor_last_error() { return last_error; }

EditBuffer* editor_create(int top, int left, int bottom, int right, int capacity, const char* title,
                          int colour_set, int line_width) {
  int handle =
      open_window(top, left, bottom, right, title, WS_TEXT_PANE, 0, line_width, colour_set, ' ');
  if (handle < 0) return refuse("the editor's window could not be opened");
  if (!window_area(handle)) {
    close_window(handle);
    return refuse("the line width is narrower than the editor's window");
  }
  EditBuffer* eb = edit_buffer_new(capacity);
  if (!eb) {
    close_window(handle);
    message_box("Not enough Memory for Editor.  Press any key to continue.", nullptr);
    return refuse("no editor holds a text of that size");
  }
  eb->info_text.assign(size_t(right - left + 2), 0);  // a line as wide as the window, its zero
  eb->window = handle;
  EditorArea& a = eb->window_area;
  a.cells = window_area(handle);
  a.rows = window_inner_rows(handle);
  a.width = window_area_width(handle);
  a.normal_attr = window_attr(handle);
  a.highlight_attr = highlight_of(a.normal_attr);
  int t = 0, l = 0, b = 0, r = 0;
  window_bounds(handle, &t, &l, &b, &r);
  a.screen_top = t;
  a.screen_left = l;
  last_error = "";
  return eb;
}

int editor_destroy(EditBuffer* eb) {
  if (!eb || eb->magic != EDIT_BUFFER_MAGIC) {
    last_error = "not an editor";
    return -1;
  }
  if (close_window(eb->window) != 0) {
    last_error = "the editor's window would not close";
    return -1;
  }
  edit_buffer_free(eb);
  last_error = "";
  return 0;
}

void EditorDestroy::operator()(EditBuffer* eb) const {
  if (editor_destroy(eb) != 0) edit_buffer_free(eb);  // what editor_destroy refused still ends
}

EditorPtr make_editor(int top, int left, int bottom, int right, int capacity, const char* title,
                      int colour_set, int line_width) {
  return EditorPtr(
      editor_create(top, left, bottom, right, capacity, title, colour_set, line_width));
}
