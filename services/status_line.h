// The main screen's permanent windows and what every screen shows on them: the status line
// (row 24, the toolkit's message window) and the title line (row 0 of the background window).
#pragma once

extern int colour_display;     // 1 colour text screen, 0 monochrome
extern int background_window;  // rows 0-23, -1 until opened
extern int status_window;      // row 24, -1 until opened

void show_status(const char* text, int attr = -1);  // the status line (-1: its window's attribute)
void show_status_entry(int entry);                  // message_lines[entry] on the status line
void print_title_line();  // the title entry at row 0, black on cyan (black on white, mono)
