// Making and ending the editor: its window (a cell area as wide as the line width, of which
// the window's rectangle is the visible part) and the EditBuffer that draws into it. Both
// answer as the window operations do (null or -1 on failure); the reason is the editor's own,
// in editor_last_error(), and the toolkit's textui_error stays the toolkit's.
#pragma once
#include <memory>

#include "editor/edit_buffer.h"

// Null when the window cannot be opened, or (after the message "Not enough Memory for Editor")
// when the capacity is one no editor takes.
EditBuffer* editor_create(int top, int left, int bottom, int right, int capacity, const char* title,
                          int colour_set, int line_width);
int editor_destroy(EditBuffer* eb);  // 0, or -1 (bad object, or its window would not close)

// The owning handle of an editor (the rule in edit_buffer.h): its end is editor_destroy, and
// an object whose window would not close is still freed.
struct EditorDestroy {
  void operator()(EditBuffer* eb) const;
};
using EditorPtr = std::unique_ptr<EditBuffer, EditorDestroy>;
// editor_create's result in its handle: empty when editor_create answers null.
EditorPtr make_editor(int top, int left, int bottom, int right, int capacity, const char* title,
                      int colour_set, int line_width);

// Why the last editor_create or editor_destroy failed; "" after one that did not.
const char* editor_last_error();
