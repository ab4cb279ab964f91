// Inside the serial library: one serial port, everything it does. Attaching opens and holds
// the device, programs it and makes it a source of the program's one wait; serving reads
// what has arrived into the receive buffer and sends what is queued (paced on a
// pseudo-terminal); detaching, or losing the device, gives it up through the one reset of
// the line's state. The xc_* operations (serial.cpp) are a thin layer on these. Not for use
// outside platform/serial. Failures leave their text with serial_set_error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/serial/line_settings.h"
#include "platform/serial/rx_ring.h"

struct SerialPort {
  int number = 0;        // 0 = COM1, 1 = COM2
  std::string set_path;  // from serial_set_port_path; "" means environment or default
  std::string path;      // the path linked
  UniqueFd fd;
  bool linked = false;  // attached, and not detached since
  bool lost = false;    // the device went away while linked
  bool pty = false;
  int wait_id = -1;
  RxRing rx;
  std::vector<uint8_t> tx;  // queued for sending; tx_head is the next to send
  size_t tx_head = 0;
  bool tx_blocked = false;  // the device refused a write: wait for POLLOUT
  LineCodes codes;
  int64_t char_ns = 0;
  int64_t line_free_ns = 0;  // pty: when the last byte written has left the line
};

// Attaching and detaching. port_attach detaches first, then opens the path, programs it with
// the port's codes (the defaults when those fail) and joins the wait: 0, or -1 detached.
int port_attach(SerialPort& p, const std::string& path);
// Gives the device up and forgets the line: not linked, nothing queued, nothing received.
void port_detach(SerialPort& p);
// Linked to this path and the device still there (served once to find out).
bool port_holds(SerialPort& p, const std::string& path);
// Programs the line (or, when it is not open, keeps the codes for the next attach and fails).
int port_program(SerialPort& p, const LineCodes& codes);

// Reads what the device has and sends what is due.
void port_serve(SerialPort& p);

// Receiving.
size_t port_received(SerialPort& p);  // bytes waiting, after serving every wait source
int port_read_byte(SerialPort& p);    // the next byte, waiting up to XC_GETC_WAIT_US; or -1
size_t port_read(SerialPort& p, uint8_t* out, size_t n);  // up to n bytes, each as above
void port_discard_received(SerialPort& p);

// Sending.
int port_queue(SerialPort& p, const uint8_t* bytes, size_t n);  // for background sending
int port_send_byte(SerialPort& p, uint8_t byte);                // 0 once it has left the port
int64_t port_unsent(SerialPort& p);  // queued, and on their way on a paced line
void port_discard_unsent(SerialPort& p);
