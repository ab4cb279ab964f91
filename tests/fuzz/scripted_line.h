// The serial library over a script, for the fuzz targets of the readers of the controller's
// replies. It stands in for platform/serial/serial.cpp: it defines every function of serial.h
// that serial.cpp defines, so the linker never takes serial.cpp's object into these targets
// (a function added there and not here shows as a multiple definition), and the code above
// runs unchanged, on the fake clock and without a device.
//
// The script is the controller's side of the line: bytes that arrive, pauses, keys the user
// presses and the line hanging up, each at its moment on the fake clock. What the program sends
// leaves at the line's pace (9600 baud) and is recorded; when the script says so the controller
// echoes it, as the controller does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a fuzz input reads as a script, byte by byte from `at`:
//   0xFF n  a pause of (n + 1) * 2 ms
//   0xFE n  the key keys[n % keys.size()] is pressed
//   0xFD    the line hangs up (the device is gone)
//   0xFC n  the byte n arrives (for the four marks themselves)
//   other   that byte arrives, one character time after the one before
struct LineScript {
  bool echo = false;           // the controller echoes every byte it receives
  bool probe_fails = false;    // the port's device is missing
  std::vector<int> keys;       // the keys that 0xFE chooses from
  int64_t start_after_us = 0;  // the first event comes this long after the start
  // Pressed after the last event, in order, 100 ms apart; the last of them again every 100 ms
  // up to 20 times, for a screen that took one of them for a message box.
  std::vector<int> keys_at_end;
};

// Starts the line afresh at the clock's present time with the script read from data.
void scripted_line_start(const LineScript& script, const uint8_t* data, size_t size);

// Lets the fake clock run until every event of the script has happened and everything queued
// has left the line.
void scripted_line_finish();

struct ScriptedLineLog {
  std::string sent;       // every byte that left the port, in order
  std::string handed;     // every received byte the program took (xc_getc, xc_uget)
  std::string last_uget;  // what the last xc_uget delivered
  size_t arrived = 0;     // bytes that arrived from the controller (echoes included)
  bool seen[256] = {};    // which byte values arrived
  bool lost = false;      // the line hung up
};
const ScriptedLineLog& scripted_line_log();
void scripted_line_clear_handed();

// Bytes received and not yet taken, and bytes queued and not yet sent.
size_t scripted_line_waiting();
size_t scripted_line_unsent();

// One character time at 9600 baud, 8N1.
constexpr int64_t SCRIPT_CHAR_US = 1042;
