// Inside the serial library: the state of one port and the steps that serve it. The driver
// half (serial_driver.cpp) links and programs ports; the transfer half (serial_io.cpp) moves
// bytes. Not for use outside platform/serial.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/line_settings.h"
#include "platform/serial/rx_ring.h"

struct SerialPort {
  int number = 0;        // 0 = COM1, 1 = COM2
  std::string set_path;  // from serial_set_port_path; "" means environment or default
  std::string path;      // the path linked
  int fd = -1;
  bool linked = false;  // xc_link succeeded and no xc_exit since
  bool lost = false;    // the device went away while linked
  bool pty = false;
  int wait_id = -1;
  RxRing rx;
  std::vector<uint8_t> tx;  // queued by xc_uput; tx_head is the next to send
  size_t tx_head = 0;
  bool tx_blocked = false;  // the device refused a write: wait for POLLOUT
  LineCodes codes;
  int64_t char_ns = 0;
  int64_t line_free_ns = 0;  // pty: when the last byte written has left the line
};

// The port, or nullptr for a number out of range or before xc_entr.
SerialPort* serial_port(int port);
bool serial_installed();

void serial_set_error(const std::string& text);
void serial_clear_error();

// The port as a source of the program's wait, while it has a device open.
void port_attach_wait(SerialPort& p);
void port_detach_wait(SerialPort& p);
// Reads what the device has into the receive buffer and sends what is due.
void port_serve(SerialPort& p);
// The device is gone: give it up (its lock too) and fail from now on; bytes already
// received stay readable.
void port_lost(SerialPort& p, int err);
// Poll events the port needs now.
short port_events(const SerialPort& p);
// Absolute µs of the next paced send, or -1.
int64_t port_deadline_us(const SerialPort& p);
// Bytes handed to a pty that are still on the (paced) line.
int64_t port_in_flight(const SerialPort& p, int64_t now_ns);
size_t port_queued(const SerialPort& p);
