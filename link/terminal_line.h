// A terminal's line that comes back: after the line was lost (the device vanished or hung up,
// a network port closed), the port is tried again every LINE_RETRY_US with the Set-Up values,
// through the serial library's own operations, whatever kind of port it is.
#pragma once
#include <cstdint>
#include <string>

constexpr int64_t LINE_RETRY_US = 500000;

// Links current_port again and programs it as the port check does (with the enable preamble
// of the Tandem 4 / MDR): true when the device is there and taken.
bool terminal_line_reopen();

// "COM1 (/dev/ttyUSB0)": the port and the device it names.
std::string terminal_line_name();
