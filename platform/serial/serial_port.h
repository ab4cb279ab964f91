// Inside the serial library: one serial port, everything it does. Attaching opens and holds
// the device or connection (its kind, port_kind.h), programs it and makes it a source of the
// program's one wait; serving reads what has arrived into the receive buffer and sends what is
// queued (paced where the line has no speed of its own: a pseudo-terminal, the network);
// detaching, or losing the line, gives it up through the one reset of the line's state. The
// xc_* operations (serial.cpp) are a thin layer on these. Not for use outside platform/serial.
// Failures leave their text with serial_set_error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/host/wait.h"
#include "platform/serial/line_settings.h"
#include "platform/serial/port_kind.h"
#include "platform/serial/rx_ring.h"
#include "platform/serial/telnet.h"

struct SerialPort {
  int number = 0;        // 0 = COM1, 1 = COM2
  std::string set_path;  // from serial_set_port_path; "" means environment or default
  std::string path;      // the path linked
  UniqueFd fd;
  bool linked = false;  // attached, and not detached since
  bool lost = false;    // the device went away while linked
  int lost_err = 0;     // why: an errno value, or PORT_GONE
  const PortKind* kind = &DEVICE_PORT;
  bool paced = false;  // no line speed of its own: sending is paced here
  WaitId wait_id = WaitId::NONE;
  RxRing rx;
  std::vector<uint8_t> tx;  // queued for sending; tx_head is the next to send
  size_t tx_head = 0;
  bool tx_blocked = false;  // the device refused a write: wait for POLLOUT
  LineCodes codes;
  int64_t char_ns = 0;
  int64_t line_free_ns = 0;  // paced: when the last byte written has left the line
  // A network port: bytes for the socket it has not taken yet (Telnet commands, escaped data),
  // the Telnet session of rfc2217://, and the codes last sent to the far port.
  std::string net_out;
  Telnet telnet;
  LineCodes far_codes;
  bool far_codes_sent = false;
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
// The probe: 0 when the port can be used. A device is opened and given up again; a network
// port not linked is connected and kept (installed only), one that was lost is only tried.
int port_probe(SerialPort& p, const std::string& path, bool installed);
// Why the linked port was lost, naming it.
std::string port_lost_text(const SerialPort& p);

// The unit behind port 0 or 1 (serial.cpp), for the tests that look at a far port's answers.
const SerialPort& serial_port_unit(int port);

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
