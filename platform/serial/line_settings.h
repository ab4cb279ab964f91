// The line codes of xc_init (baud 2..9, parity 0..2, data 0..1, stop 0..1) and what they mean
// on Linux: the termios settings of a raw line without handshake, and the length of one
// character on the wire, which paces sending where the device has no line speed (a pty).
#pragma once
#include <termios.h>

#include <cstdint>

struct LineCodes {
  int baud = 7;    // 2 = 300, 4 = 1200, 5 = 2400, 6 = 4800, 7 = 9600, 8 = 19200, 9 = 38400
  int parity = 0;  // 0 none, 1 odd, 2 even
  int data = 1;    // 0 = 7 bits, 1 = 8 bits
  int stop = 0;    // 0 = 1 bit, 1 = 2 bits
};

bool line_codes_valid(const LineCodes& codes);
int line_baud(int baud_code);  // bits per second, or 0 for a code not in the list
// Start bit, data bits, parity bit and stop bits of one character.
int line_bits_per_char(const LineCodes& codes);
// Nanoseconds one character takes on the line at the programmed speed.
int64_t line_char_ns(const LineCodes& codes);

// Builds the raw termios for the codes from base (the device's current settings): no
// canonical input, no echo, no signal keys, no translation, no software or hardware flow
// control, receiver on, modem lines ignored, reads return as soon as one byte is there.
// Returns 0, or -1 (out left alone) for codes not in the list.
int line_termios(const termios& base, const LineCodes& codes, termios* out);
