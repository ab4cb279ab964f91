// The status line and the title line of the main screen.
#include "services/status_line.h"

#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"

int colour_display = 1;
int background_window = -1;
int status_window = -1;

void show_status(const char* text, int attr) {
  // Text sent before the window is opened is dropped, so callers need not test for the window
  // themselves.
  if (status_window >= 0) print_line_in(status_window, 0, 0, text, attr);
}

void show_status_entry(int entry) {
  // An entry number outside the table shows nothing and leaves the previous text standing.
  if (entry >= 0 && entry < MESSAGE_COUNT) show_status(message_lines[entry]);
}

void print_title_line() {
  if (background_window < 0) return;
  // An attribute is background * colour.bg + foreground.
  int attr = colour_display ? colour.cyan * colour.bg + colour.black
                            : colour.white * colour.bg + colour.black;
  print_in(background_window, 0, 0, message_lines[MSG_TITLE], attr);
}
