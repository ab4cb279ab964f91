// The main screen's permanent windows and what every screen shows on them: the status line
// (row 24, the toolkit's message window) and the title line (row 0 of the background window).
#pragma once
#include <cstddef>
#include <string>

extern int colour_display;     // 1 colour text screen, 0 monochrome
extern int background_window;  // rows 0-23, -1 until opened
extern int status_window;      // row 24, -1 until opened

// The status line (-1: its window's attribute); a text too wide for it is fitted as below.
void show_status(const char* text, int attr = -1);
void show_status_entry(int entry);  // message_lines[entry] on the status line
void print_title_line();  // the title entry at row 0, black on cyan (black on white, mono)

// A text wider than `width` loses the middle of its first bracketed path ("COM1 (socket://
// serial-ser...example.com:4001): the server closed the connection"), or the whole path when
// too little of it would be left, so the reason and its hint stay in sight; a text without
// such a path is cut at the end.
std::string fit_status_text(const std::string& text, size_t width);
