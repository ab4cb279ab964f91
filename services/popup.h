// Pop-up services every screen uses to talk to the user without disturbing the screen:
// centred message boxes, a Y/N question, drop shadows and a copy of the whole screen.
#pragma once
#include "platform/textui/screen_copy.h"

void message_box(const char* text, const char* status);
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
