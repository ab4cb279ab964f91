// The status line and the title line of the main screen.
#include "services/status_line.h"

#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"

// The display state and the main screen's permanent windows live for the whole run.
int colour_display = 1;
int background_window = -1;
int status_window = -1;

void show_status(const char* text, int attr) {
  if (status_window < 0) return;
  const std::string fitted = fit_status_text(text ? text : "", SCREEN_COLS);
  print_line_in(status_window, 0, 0, fitted.c_str(), attr);
}

std::string fit_status_text(const std::string& text, size_t width) {
  if (text.size() <= width) return text;
  const size_t open = text.find(" (");
  const size_t close = open == std::string::npos ? open : text.find(')', open);
  if (close == std::string::npos) return text.substr(0, width);
  const std::string path = text.substr(open + 2, close - open - 2);
  if (path.find('/') == std::string::npos) return text.substr(0, width);
  const size_t excess = text.size() - width;
  constexpr size_t KEPT_AT_LEAST = 24;  // less tells nothing of which path it was: drop it
  if (path.size() >= excess + 3 + KEPT_AT_LEAST) {
    const size_t keep = path.size() - excess - 3;
    const size_t head = (keep + 1) / 2, tail = keep / 2;
    return text.substr(0, open + 2) + path.substr(0, head) + "..." +
           path.substr(path.size() - tail) + text.substr(close);
  }
  return fit_status_text(text.substr(0, open) + text.substr(close + 1), width);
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
