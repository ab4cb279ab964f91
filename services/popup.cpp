// The modal pop-up and what is built on it: message boxes, the timed message, the Y/N
// question; and the progress box, which stays up while its caller works.
#include "services/popup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/status_line.h"

int open_box_window(int length, int bottom) {
  int left = (80 - length) / 2 - 4;  // C division truncates toward zero
  int right = left + length + 9;
  return open_window(8, left, bottom, right, nullptr, WS_BOX, 0, 0, COLOUR_SET_POPUP, ' ');
}

Popup popup_open(int top, int left, int bottom, int right, const char* title, int style,
                 int colour_set, bool shadow) {
  Popup popup;
  popup.screen = save_screen();
  popup.window = open_window(top, left, bottom, right, title, style, 0, 0, colour_set, ' ');
  if (shadow) popup.shadow = draw_shadow(popup.window);
  return popup;
}

Popup popup_open_box(int length, int bottom) {
  Popup popup;
  popup.screen = save_screen();
  popup.window = open_box_window(length, bottom);
  popup.shadow = draw_shadow(popup.window);
  return popup;
}

void popup_close(Popup& popup) {
  remove_shadow(popup.window, std::move(popup.shadow));
  if (popup.window >= 0) close_window(popup.window);
  popup.window = -1;
  restore_screen(std::move(popup.screen));
}

std::vector<std::string> box_lines(const char* text) {
  std::vector<std::string> lines;
  std::string rest;
  auto flush = [&] {
    while (int(rest.size()) > BOX_TEXT_MAX) {
      size_t cut = rest.rfind(' ', size_t(BOX_TEXT_MAX));
      if (cut == std::string::npos || cut == 0) {
        lines.push_back(rest.substr(0, size_t(BOX_TEXT_MAX)));  // no blank: cut in the word
        rest.erase(0, size_t(BOX_TEXT_MAX));
      } else {
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut + 1);
      }
    }
    lines.push_back(rest);
    rest.clear();
  };
  for (const char* p = text; *p; p++) {
    if (*p == '\n')
      flush();
    else
      rest += *p;
  }
  flush();
  if (int(lines.size()) > BOX_MAX_LINES) lines.resize(size_t(BOX_MAX_LINES));
  return lines;
}

void message_box(const char* text, const char* status) {
  // A text too wide for one row goes over several rather than not at all: the box grows down.
  const std::vector<std::string> lines = box_lines(text);
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  Popup box = popup_open_box(int(widest), 12 + int(lines.size()) - 1);
  if (box.window >= 0)
    for (size_t i = 0; i < lines.size(); i++)
      print_in(box.window, 1 + int(i), 4, lines[i].c_str(), 0x70);
  if (status) show_status(status);  // the whole line: nothing of the old text stays
  read_key();
  popup_close(box);
}

void timed_message(const char* text, int seconds) {
  Popup box = popup_open_box(int(std::strlen(text)), 12);
  if (box.window >= 0) print_in(box.window, 1, 4, text, colour.white * colour.bg + colour.blink);
  xct_pend(seconds * 18);
  popup_close(box);
}

ProgressBox progress_box_open(const char* text, int attr) {
  ProgressBox box;
  box.window = open_box_window(int(std::strlen(text)), 12);
  box.shadow = draw_shadow(box.window);
  if (box.window >= 0) print_in(box.window, 1, 4, text, attr);
  return box;
}

void progress_box_close(ProgressBox& box) {
  remove_shadow(box.window, std::move(box.shadow));
  if (box.window >= 0) close_window(box.window);
  box.window = -1;
}

int ask_yes_no(char* text) {
  trim_trailing_blanks(text);
  int length = int(std::strlen(text));
  Popup box = popup_open_box(length < 12 ? 12 : length, 14);  // room for the prompt line
  int attr = colour.white * colour.bg;
  if (box.window >= 0) {
    print_in(box.window, 1, 4, text, attr);
    // A question shorter than the prompt would put it left of the box: keep it inside.
    int col = (length - 11) / 2;
    if (col < 0) col = 0;
    print_in(box.window, 3, col, "Press <Y>es or <N>o.", attr);
  }
  int answer;
  for (;;) {
    answer = read_key() & 0x7F;
    if (answer >= 'a' && answer <= 'z') answer -= 'a' - 'A';
    if (answer == 'Y' || answer == 'N') break;
  }
  popup_close(box);
  return answer == 'Y' ? 1 : 0;
}

char* trim_trailing_blanks(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  return text;
}
