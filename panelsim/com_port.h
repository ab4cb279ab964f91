// The serial port kt610 talks on. A type of its own, so that a port is never taken for a COM
// number, or a choice's other answer ("no port: the user left") for a port.
#pragma once

enum class ComPort { COM1 = 0, COM2 = 1 };

constexpr int port_index(ComPort p) { return int(p); }      // as the serial library counts: 0, 1
constexpr int com_number(ComPort p) { return int(p) + 1; }  // as the user reads it: 1, 2
