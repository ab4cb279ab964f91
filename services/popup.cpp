// Message boxes, the Y/N question, shadows and screen copies.
#include "services/popup.h"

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

void message_box(const char* text, const char* status) {
  ScreenCopyPtr copy = save_screen();
  int box = open_box_window(int(std::strlen(text)), 12);
  if (box >= 0) print_in(box, 1, 4, text, 0x70);
  ShadowSavePtr shadow = draw_shadow(box);
  if (status) print_in(status_window, 0, 0, status, -1);
  read_key();
  remove_shadow(box, std::move(shadow));
  if (box >= 0) close_window(box);
  restore_screen(std::move(copy));
}

void timed_message(const char* text, int seconds) {
  ScreenCopyPtr copy = save_screen();
  int box = open_box_window(int(std::strlen(text)), 12);
  ShadowSavePtr shadow = draw_shadow(box);
  if (box >= 0) print_in(box, 1, 4, text, colour.white * colour.bg + colour.blink);
  xct_pend(seconds * 18);
  remove_shadow(box, std::move(shadow));
  if (box >= 0) close_window(box);
  restore_screen(std::move(copy));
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
  ScreenCopyPtr copy = save_screen();
  int box = open_box_window(length < 12 ? 12 : length, 14);  // room for the prompt line
  ShadowSavePtr shadow = draw_shadow(box);
  int attr = colour.white * colour.bg;
  if (box >= 0) {
    print_in(box, 1, 4, text, attr);
    // A question shorter than the prompt would put it left of the box: keep it inside.
    int col = (length - 11) / 2;
    if (col < 0) col = 0;
    print_in(box, 3, col, "Press <Y>es or <N>o.", attr);
  }
  int answer;
  for (;;) {
    answer = read_key() & 0x7F;
    if (answer >= 'a' && answer <= 'z') answer -= 'a' - 'A';
    if (answer == 'Y' || answer == 'N') break;
  }
  remove_shadow(box, std::move(shadow));
  if (box >= 0) close_window(box);
  restore_screen(std::move(copy));
  return answer == 'Y' ? 1 : 0;
}

char* trim_trailing_blanks(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  return text;
}
