// The terminal backend: shows the 80 x 25 cell screen in a real terminal through ncursesw and
// hands over the raw input bytes (the key decoder turns them into keys; ncurses' own key
// decoding trusts TERM and is not used). It writes only the cells that changed since the last
// present, folds 16 colours to 8 + bold where the terminal has only 64 colour pairs, and puts
// the terminal back as it found it on every way out: terminal_close, exit, SIGTERM, SIGHUP,
// SIGINT, SIGQUIT and a crash (the signal is re-raised after the restore). curses.h stays in
// terminal.cpp: its macros collide with ordinary C++ names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/textui/display.h"
#include "platform/textui/screen.h"

// Opens the controlling terminal on standard input and output: a UTF-8 LC_CTYPE (the user's,
// else C.UTF-8), raw mode (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q arrive as keys), the alternate
// screen. False with a message for the user when that cannot be done; the terminal is then
// untouched.
bool terminal_open(std::string* error);

// The same on given descriptors and terminal type (nullptr: $TERM); benchmarks and tests use a
// pseudo-terminal.
bool terminal_open_on(int in_fd, int out_fd, const char* term, std::string* error);

void terminal_close();    // idempotent; restores modes, cursor and the screen's former text
void terminal_suspend();  // give the terminal to a child program
void terminal_resume();   // take it back; the next present repaints every cell
bool terminal_is_open();

int terminal_input_fd();
size_t terminal_read(uint8_t* buf, size_t cap);  // raw bytes waiting now (never blocks)

// Shows the cells (SCREEN_CELLS of them) and the cursor: shape 0 hidden, 1 underline, 2 block.
// A terminal smaller than 80 x 25 shows a request to enlarge it instead, until it is resized.
void terminal_present(const Cell* cells, int cursor_row, int cursor_col, int cursor_shape);
// Esc or Ctrl-C typed at that request ends the program: fn (the program's own ending, which
// must write nothing), then the terminal is given back and the program exits with 0.
void terminal_set_leave_when_small(void (*fn)());
constexpr const char* SMALL_LEAVE_TEXT = "Esc or Ctrl-C leaves; nothing is saved.";
// With a hook set, SIGHUP and SIGTERM (a closed window, a dropped link, a kill) end the
// program at the next pass of the wait instead of at once: the hook runs there first (the
// program keeps what would be lost), then the terminal is given back, the hook's words (when
// it gave any) go to standard error, and the signal ends the program as before. A second such
// signal, or ENDING_GRACE_S seconds without a pass of the wait, ends it at once as without a hook.
// A signal the program was started to ignore stays as it was.
void terminal_set_ending_hook(std::string (*hook)());
constexpr unsigned ENDING_GRACE_S = 3;
void terminal_invalidate();  // the next present redraws every cell
void terminal_beep();

// False on a terminal without colours or when NO_COLOR is set: the shell then uses the
// monochrome attribute set.
bool terminal_has_colour();
int terminal_colour_count();  // 16, 8 (bright as bold) or 0

// The backend for display_set_backend.
const DisplayBackend* terminal_backend();
