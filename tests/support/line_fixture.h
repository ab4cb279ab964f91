// The start that every test of the line makes: a fresh toolkit on the memory backend with the
// program's key traps, the real clock (the line runs in real time), the serial driver and its
// tick timer, the default settings at the given baud rate (an index of the Set-Up screen's
// list: 4 is 9600, 6 is 38400), and every message line empty, for the test to fill the few
// it reads.
#pragma once

void start_line_test(int baud_rate);
