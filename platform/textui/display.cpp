// Shows the cell screen on the chosen backend before every blocking wait.
#include "platform/textui/display.h"

#include "platform/host/wait.h"
#include "platform/textui/window.h"

namespace {
// The one display behind the screen, and what the program has asked of it so far.
const DisplayBackend* backend = nullptr;
// Nesting depth of begin_deferred calls; presenting resumes when it is back to 0.
int deferred = 0;
int beeps = 0;
DisplayScrolled scroll_listener = nullptr;

void present_before_block(void*) { display_present(); }

struct Registration {
  Registration() { wait_set_before_block(present_before_block, nullptr); }
} registration;
}  // namespace

void display_set_backend(const DisplayBackend* b) {
  // Only the pointer is kept, so the backend must outlive its use here, until display_close or
  // another call replaces it.
  backend = b;
  wait_set_before_block(present_before_block, nullptr);
}

void display_present() {
  // A present skipped here is not queued, and end_deferred draws nothing itself: the changes
  // appear at the next call after the depth reaches 0.
  if (deferred > 0 || !backend || !backend->present) return;
  int row, col;
  screen_cursor(&row, &col);
  backend->present(video_memory(), row, col, screen_cursor_shape());
}

void display_beep() {
  // Counted before the backend is looked at, so bells count without one too.
  beeps++;
  if (backend && backend->beep) backend->beep();
}

int display_beep_count() { return beeps; }

void display_suspend() {
  if (backend && backend->suspend) backend->suspend();
}

void display_resume() {
  if (backend && backend->resume) backend->resume();
}

void display_close() {
  if (backend && backend->close) backend->close();
  // Later presents and beeps then reach no backend; the deferral depth and scroll listener stay as
  // they were.
  backend = nullptr;
}

void display_rows_scrolled(int top, int bottom, int lines) {
  if (scroll_listener) scroll_listener(top, bottom, lines);
}

void display_set_scroll_listener(DisplayScrolled listener) { scroll_listener = listener; }

void begin_deferred() { deferred++; }

void end_deferred() {
  // An unmatched end is ignored; a negative depth would cancel out the next begin_deferred.
  if (deferred > 0) deferred--;
}

bool drawing_deferred() { return deferred > 0; }
