// The terminal emulator: a plain teletype on the controller's line. Keys go to the controller,
// what it sends is shown on rows 1-23 (time stamps and a hex view on request, the rows that
// scrolled off kept to page back through), and can also go to the printer, a capture file and
// a session log. A lost line is waited for until it comes back.
#pragma once

#include "link/terminal_region.h"

int terminal_emulator();  // the main menu's action; returns 0 when left with Esc

constexpr int TERMINAL_BUFFER = 4098;
