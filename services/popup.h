// Pop-up services every screen uses to talk to the user without disturbing the screen:
// centred message boxes, a Y/N question, drop shadows and a copy of the whole screen.
#pragma once
#include <string>
#include <vector>

#include "platform/textui/screen_copy.h"

// A modal pop-up: the whole screen saved, a window opened over it and, when asked for, its
// drop shadow. popup_close takes them away in reverse order and puts back the screen as it
// was, whatever was drawn meanwhile. window is -1 when the window did not fit; closing still
// restores the screen.
struct Popup {
  ScreenCopyPtr screen;
  int window = -1;
  ShadowSavePtr shadow;
};
Popup popup_open(int top, int left, int bottom, int right, const char* title, int style,
                 int colour_set, bool shadow);
Popup popup_open_box(int length, int bottom);  // the centred box below, with its shadow
void popup_close(Popup& popup);

// The text in a box that waits for a key. A line end in it, and a line wider than
// BOX_TEXT_MAX (broken at its last blank that fits), start another row of the box.
void message_box(const char* text, const char* status);
constexpr int BOX_TEXT_MAX = 69;   // the widest text a box holds on a row
constexpr int BOX_MAX_LINES = 11;  // rows of text a box holds above the status line
// The rows message_box shows for a text.
std::vector<std::string> box_lines(const char* text);
void timed_message(const char* text, int seconds);

struct ProgressBox {
  int window = -1;
  ShadowSavePtr shadow;
};
ProgressBox progress_box_open(const char* text, int attr);
void progress_box_close(ProgressBox& box);

int ask_yes_no(char* text);  // 1 for Y, 0 for N; trailing blanks are cut off the caller's text

char* trim_trailing_blanks(char* text);

// The box window for a text of the given length, rows 8 to bottom; -1 when it does not fit.
int open_box_window(int length, int bottom);
