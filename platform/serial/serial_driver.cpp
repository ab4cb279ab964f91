// The driver half of the serial library: install and remove, link, program and probe ports,
// the port paths and the last error text.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/serial/port_device.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_port.h"

namespace {
// Opens, programs and releases the two ports, and holds the state shared with the transfer half,
// which reaches it through serial_port and serial_installed. The order is xc_entr, which sizes the
// receive rings, then xc_link, which opens a device, applies the port's stored codes and enters it
// in the wait; xc_init can then change the codes. xc_exit undoes all of it. Failures leave their
// reason in last_error, which the next operation here that can fail clears first.
bool installed = false;
SerialPort ports[XC_PORTS];
std::string last_error;
// Backs the pointer serial_port_path returns, so that text holds only until the next call for the
// same port.
std::string shown_path[XC_PORTS];

// The first non-empty source wins: the set path, then the environment, then the default, so port 1
// with neither gives /dev/ttyS1. It is worked out afresh on each call, so a changed path counts
// from the next link or probe.
std::string resolve_path(int port) {
  const SerialPort& p = ports[port];
  if (!p.set_path.empty()) return p.set_path;
  const char* env = std::getenv(port == 0 ? "WORKBENCH_COM1" : "WORKBENCH_COM2");
  if (env && *env) return env;
  return "/dev/ttyS" + std::to_string(port);
}

// Leaves the wait before closing, so the wait never polls a closed descriptor. Unlike port_lost it
// also drops received bytes and the lost mark; codes and set_path stay for the next link.
void release(SerialPort& p) {
  port_detach_wait(p);
  port_device_close(p.fd);
  p.fd = -1;
  p.linked = false;
  p.lost = false;
  p.tx.clear();
  p.tx_head = 0;
  p.tx_blocked = false;
  p.line_free_ns = 0;
  rx_ring_clear(p.rx);
}

// Parity 2 with data 1 and stop 0 reads "8 data bits, even parity, 1 stop bits".
std::string codes_text(const LineCodes& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d baud, %d data bits, %s parity, %d stop bits",
                line_baud(c.baud), c.data == 0 ? 7 : 8,
                c.parity == 0 ? "no" : (c.parity == 1 ? "odd" : "even"), c.stop == 1 ? 2 : 1);
  return buf;
}

// Programs the open device. A pseudo-terminal carries eight bits without parity whatever
// is asked (Linux refuses or ignores the rest); the codes still set the pace of sending.
int apply_codes(SerialPort& p, const LineCodes& codes) {
  termios base{};
  termios want{};
  if (::tcgetattr(p.fd, &base) != 0 || line_termios(base, codes, &want) != 0) return -1;
  if (::tcsetattr(p.fd, TCSANOW, &want) != 0) {
    if (!p.pty) return -1;
    LineCodes eight = codes;
    eight.data = 1;
    eight.parity = 0;
    if (line_termios(base, eight, &want) != 0 || ::tcsetattr(p.fd, TCSANOW, &want) != 0) return -1;
  }
  // tcsetattr reports success when only some of the changes took, so speed and character size are
  // read back and compared.
  if (!p.pty) {
    termios got{};
    if (::tcgetattr(p.fd, &got) != 0 || cfgetospeed(&got) != cfgetospeed(&want) ||
        (got.c_cflag & CSIZE) != (want.c_cflag & CSIZE))
      return -1;
  }
  // Stored only once the device has accepted, so a refusal leaves the old codes and pace in force.
  p.codes = codes;
  p.char_ns = line_char_ns(codes);
  return 0;
}

// Its one object is defined after ports in the same unit, so the array is already constructed when
// this runs.
struct PortNumbers {
  PortNumbers() {
    for (int i = 0; i < XC_PORTS; i++) {
      ports[i].number = i;
      ports[i].char_ns = line_char_ns(ports[i].codes);
    }
  }
} numbering;
}  // namespace

SerialPort* serial_port(int port) {
  if (port < 0 || port >= XC_PORTS) return nullptr;
  return &ports[port];
}

bool serial_installed() { return installed; }

void serial_set_error(const std::string& text) { last_error = text; }
void serial_clear_error() { last_error.clear(); }
const char* xc_last_error() { return last_error.c_str(); }

void serial_set_port_path(int port, const char* path) {
  if (port < 0 || port >= XC_PORTS) return;
  ports[port].set_path = path ? path : "";
}

const char* serial_port_path(int port) {
  if (port < 0 || port >= XC_PORTS) return "";
  shown_path[port] = resolve_path(port);
  return shown_path[port].c_str();
}

int xc_entr(int buffer_kb) {
  serial_clear_error();
  // Checked before anything is released: a refused size leaves the present installation and its
  // links alone.
  if (buffer_kb <= 0 || buffer_kb > 65536) {
    serial_set_error("Serial driver: a receive buffer of " + std::to_string(buffer_kb) +
                     " KB cannot be made");
    return -1;
  }
  // Installing again drops both links, so the ports must be linked anew.
  if (installed) xc_exit();
  for (SerialPort& p : ports) rx_ring_init(p.rx, size_t(buffer_kb) * 1024);
  installed = true;
  return 0;
}

int xc_exit() {
  for (SerialPort& p : ports) {
    release(p);
    rx_ring_init(p.rx, 0);
  }
  installed = false;
  return 0;
}

int xc_link(int port, int handshake) {
  (void)handshake;  // no hardware handshake on this family's lines
  serial_clear_error();
  SerialPort* p = serial_port(port);
  if (!p) {
    serial_set_error("There is no serial port " + std::to_string(port));
    return -1;
  }
  if (!installed) {
    serial_set_error("The serial driver is not installed");
    return -1;
  }
  std::string path = resolve_path(port);
  // Linking a port already held on the same path keeps its buffers and codes. port_serve may
  // discover a hang-up, in which case the port is reopened below.
  if (p->linked && !p->lost && p->path == path) {
    port_serve(*p);
    if (!p->lost) return 0;
  }
  // The old descriptor goes first, since a device is held exclusively and may be the very one
  // about to be opened.
  release(*p);
  int err = 0;
  int fd = port_device_open(path.c_str(), &err);
  if (fd < 0) {
    serial_set_error(port_error_text(port, path.c_str(), err));
    return -1;
  }
  p->fd = fd;
  p->path = path;
  p->pty = port_device_is_pty(fd);
  p->linked = true;
  // If the device refuses the remembered codes, the defaults are tried and replace them; only when
  // both fail is the link given up.
  if (apply_codes(*p, p->codes) != 0 && apply_codes(*p, LineCodes{}) != 0) {
    serial_set_error(port_error_text(port, path.c_str(), ENOTTY));
    release(*p);
    return -1;
  }
  ::tcflush(fd, TCIOFLUSH);
  port_attach_wait(*p);
  // Without a place in the wait the port would not be served between calls, so the link is undone.
  if (p->wait_id < 0) {
    serial_set_error("COM" + std::to_string(port + 1) + ": too many sources for the wait");
    release(*p);
    return -1;
  }
  return 0;
}

int xc_init(int port, int baud, int parity, int data, int stop) {
  serial_clear_error();
  SerialPort* p = serial_port(port);
  LineCodes codes{baud, parity, data, stop};
  if (!p || !line_codes_valid(codes)) {
    serial_set_error("Serial line codes not known: baud " + std::to_string(baud) + ", parity " +
                     std::to_string(parity) + ", data " + std::to_string(data) + ", stop " +
                     std::to_string(stop));
    return -1;
  }
  // This still returns -1, although the codes are kept; being validated above, they are fit for
  // the next link.
  if (!installed || !p->linked || p->lost || p->fd < 0) {
    p->codes = codes;  // taken when the port is next linked
    p->char_ns = line_char_ns(codes);
    serial_set_error(std::string("COM") + std::to_string(port + 1) + " is not linked");
    return -1;
  }
  if (apply_codes(*p, codes) != 0) {
    serial_set_error(std::string("COM") + std::to_string(port + 1) + " (" + p->path +
                     ") cannot be set to " + codes_text(codes));
    return -1;
  }
  return 0;
}

int xc_probe(int port) {
  serial_clear_error();
  SerialPort* p = serial_port(port);
  if (!p) {
    serial_set_error("There is no serial port " + std::to_string(port));
    return -1;
  }
  std::string path = resolve_path(port);
  // A port held here is tested by serving it, not by port_device_check, because the library's own
  // hold is no sign that the device is taken.
  if (installed && p->linked && !p->lost && p->path == path) {
    port_serve(*p);
    if (!p->lost) return 0;  // ours, and still there
  }
  int err = 0;
  if (port_device_check(path.c_str(), &err) != 0) {
    serial_set_error(port_error_text(port, path.c_str(), err));
    return -1;
  }
  return 0;
}
