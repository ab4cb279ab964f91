// The display behind the cell screen: the terminal (ncursesw) in the programs, nothing in the
// tests (the memory backend: the cells are inspected directly). The screen reaches the display
// only when the program waits, and only while drawing is not deferred.
#pragma once
#include "platform/textui/screen.h"

struct DisplayBackend {
  void (*present)(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape);
  void (*beep)();
  void (*suspend)();  // give the terminal to a child program
  void (*resume)();   // take it back; the next present repaints everything
  void (*close)();
};

void display_set_backend(const DisplayBackend* backend);  // nullptr: the memory backend
void display_present();                                   // show the screen now (unless deferred)
void display_beep();
int display_beep_count();  // bells rung since start (tests)
void display_suspend();
void display_resume();
void display_close();

// Rows top..bottom moved up by `lines` (down when negative) since the last present, blanks
// coming in, as a scroll of the whole width moves them. A backend that can scroll its terminal
// does so rather than draw the rows again; what it shows is the same either way.
void display_rows_scrolled(int top, int bottom, int lines);
using DisplayScrolled = void (*)(int top, int bottom, int lines);
void display_set_scroll_listener(DisplayScrolled listener);  // nullptr: nobody is told
