// Text windows on the cell screen. A window is a rectangle of the screen (bounds inclusive,
// screen coordinates) that remembers what it covers and puts it back when it closes or hides.
// Positions passed to the printing and cursor calls count from the window's inner top-left
// cell (inside the frame, when it has one) unless absolute mode is on, in which case they are
// screen coordinates. Handles are small integers.
//
// Errors in the toolkit (windows, menus, forms, keyboard): its operations keep the results they
// are given: 0 for success and -1 for failure, a handle or -1, key_waiting 1 or 0, and
// textui_error as the toolkit's error variable (1 no memory; running out of memory now ends
// the program first). The terminal backend's opening returns bool, false with a message for
// the user in *error, and then leaves the terminal untouched.
//
// A window opened with a line width wider than its inner width (the editor's 160 columns) owns
// a cell area rows x line-width; the caller writes cells there and has the toolkit copy rows of
// it to the screen. The visible part follows the window's cursor sideways.
#pragma once
#include <cstdint>

#include "platform/textui/screen.h"

// Style bits.
constexpr int WS_FRAME = 0x0002;   // a frame on the outer rows and columns
constexpr int WS_CURSOR = 0x0008;  // the cursor is shown while the window is current
constexpr int WS_DOUBLE = 0x2000;  // the frame is a double line

constexpr int MAX_WINDOWS = 32;
constexpr int TEXTUI_NO_MEMORY = 1;  // value of textui_error

extern int textui_error;  // the last error (1 = no memory); 0 when none

// Colour sets 0-9: the window's own attribute (fill, frame and print with attr -1).
int colour_set_attr(int colour_set);
void textui_use_mono_sets(bool mono);  // the toolkit's monochrome attribute sets
bool textui_mono_sets();

int open_window(int top, int left, int bottom, int right, const char* title, int style,
                int reserved, int line_width, int colour_set, int fill);
int close_window(int handle);  // 0, or -1 when not open
void close_all_windows();
bool window_is_open(int handle);

int current_window();  // -1 when none
int select_window(int handle);
int hide_window(int handle);
int show_window(int handle);
int clear_window(int handle);  // blanked with the window's attribute, cursor to 0,0

// Outer bounds (the frame included), screen coordinates.
int window_bounds(int handle, int* top, int* left, int* bottom, int* right);
int window_inner_rows(int handle);
int window_inner_cols(int handle);
int window_attr(int handle);

// attr -1 = the window's attribute. Text is cut at the window's right edge; no wrapping.
void print_at(int row, int col, const char* text, int attr = -1);  // current window
void print_in(int handle, int row, int col, const char* text, int attr = -1);
// The text from row, col to the window's right edge, blanks after it (nullptr: all blanks).
void print_line_in(int handle, int row, int col, const char* text, int attr = -1);
void print_number(int row, int col, int64_t value, const char* picture);  // picture of '#'

void set_cursor(int row, int col);  // current window (or screen, in absolute mode)
void get_cursor(int* row, int* col);

// Absolute mode: print_at, set_cursor and the cell calls take screen coordinates.
void set_absolute_mode(bool on);
bool absolute_mode();

// Deferred drawing: nothing reaches the display between begin and end (they nest).
void begin_deferred();
void end_deferred();
bool drawing_deferred();

// Cells of the current window (or of the screen, in absolute mode).
void read_cells(int row, int col, Cell* out, int count);
void write_cells(int row, int col, const Cell* cells, int count);
void put_char(int row, int col, uint8_t ch, int attr = -1);

// BIOS scroll of a screen rectangle: lines > 0 up, < 0 down, 0 blanks it; freed lines take attr.
void scroll_rect(int top, int left, int bottom, int right, int lines, int attr);

// The window's cell area (line_width wide) and its copy to the screen.
Cell* window_area(int handle);
int window_area_width(int handle);  // 0 when the window has no cell area
void window_show_area(int handle, int first_row, int last_row);
int window_area_offset(int handle);  // first visible column of the area

// The message window: where menu descriptions and status texts go.
void set_message_window(int handle, int row, int col);
int message_window();
void show_message(const char* text);  // the line is blanked first; nullptr blanks it

// Error beep and the bell.
void set_error_beep(bool on);
void textui_beep();

// Start: blank screen, no windows. End: every window closed, the display given back.
void textui_start();
void textui_end();
