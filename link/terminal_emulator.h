// The terminal emulator: a plain teletype on the controller's line. Keys go to the controller,
// what it sends is shown on rows 1-23, and can also go to the printer and a capture file.
#pragma once

int terminal_emulator();  // the main menu's action; returns 0 when left with Esc

constexpr int TERMINAL_ATTR = 0x1F;
constexpr int TERMINAL_BUFFER = 4098;
