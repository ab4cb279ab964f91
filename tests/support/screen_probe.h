// Test helpers: read the cell screen as text and attributes, and reset the toolkit, the
// keyboard and the clock to a known state (memory backend, fake clock).
#pragma once
#include <string>

#include "platform/textui/screen.h"

std::string screen_text(int row, int col, int count);  // characters as they stand
std::string screen_row(int row);                       // the whole row, trailing blanks cut
uint8_t attr_at(int row, int col);
uint8_t char_at(int row, int col);

// Fresh toolkit on the memory backend, empty key queues, fake clock at 0, timer linked.
// A read_key that would wait forever fails the running test and ends it.
void reset_toolkit();
