// Inside the serial library: the kinds of port behind the same operations. A termios device,
// a raw TCP connection and a Telnet connection with port control each fill in one PortKind;
// the port unit (serial_port.cpp) calls only these, so nothing above it knows which it has.
// Failures leave their text with serial_set_error, except read and write, which answer as
// read(2) and write(2) do and leave the words to error_text.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/line_settings.h"

struct SerialPort;

struct PortKind {
  // Opens and holds the port named by path: p.fd set, p.paced said; 0, or -1 with the error.
  int (*open)(SerialPort& p, const std::string& path);
  // Gives it up: p.fd holds nothing afterwards.
  void (*close)(SerialPort& p);
  // Whether the port could be opened now, opened and given up again: 0, or -1 with the error.
  int (*check)(int port, const std::string& path);
  // Sets the line to the codes: 0, or -1 (the caller says what failed).
  int (*program)(SerialPort& p, const LineCodes& codes);
  // Up to room bytes of the line's data: the count, 0 when none is waiting now, or -1 with
  // errno set (PORT_GONE: the other end closed).
  ssize_t (*read)(SerialPort& p, uint8_t* data, size_t room);
  // Up to n bytes of data handed on: the count, or -1 with errno set (EAGAIN: not now).
  ssize_t (*write)(SerialPort& p, const uint8_t* data, size_t n);
  // Discards what the device holds: TCIFLUSH, TCOFLUSH or TCIOFLUSH.
  void (*discard)(SerialPort& p, int queue);
  // Bytes the device still holds for sending (a line that is not paced here).
  int64_t (*out_queue)(SerialPort& p);
  // Returns once the device has sent everything (a line that is not paced here).
  void (*drain)(SerialPort& p);
  // True while the far end has asked for sending to stop; nullptr: never.
  bool (*held)(const SerialPort& p);
  // The words for an errno value from open, read or write, naming the port.
  std::string (*error_text)(int port, const std::string& path, int err);
  // The probe connects and keeps the connection (making a second one to link would cost the
  // far end a close and an accept, which some servers are slow to take).
  bool probe_links;
};

// The kind a path names: a device, socket:// or rfc2217:// (a URL that cannot be read is a
// network kind too; opening it then says what is wrong).
const PortKind& port_kind_for(const std::string& path);

extern const PortKind DEVICE_PORT;
extern const PortKind SOCKET_PORT;
extern const PortKind RFC2217_PORT;

// Not an errno: the device went away, or the other end closed the connection.
constexpr int PORT_GONE = 100000;

// The abort check of serial.h, asked by every wait on the network.
bool port_wait_aborted();
