// The xc_* operations: the two ports, the driver's install and removal, the port paths, and
// the checks of each call's arguments; the work is the port unit's (serial_port.h).
#include "platform/serial/serial.h"

#include <poll.h>

#include <cstdlib>
#include <string>

#include "platform/serial/port_kind.h"
#include "platform/serial/port_url.h"
#include "platform/serial/serial_error.h"
#include "platform/serial/serial_port.h"

namespace {
// The driver and its two ports, installed for the whole run (xc_entr to xc_exit).
bool installed = false;
SerialPort ports[XC_PORTS];
std::string shown_path[XC_PORTS];
SerialAbortCheck abort_check = nullptr;

struct PortNumbers {
  PortNumbers() {
    for (int i = 0; i < XC_PORTS; i++) {
      ports[i].number = i;
      ports[i].char_ns = line_char_ns(ports[i].codes);
    }
  }
} numbering;

SerialPort* port_of(int port) {
  if (port < 0 || port >= XC_PORTS) return nullptr;
  return &ports[port];
}

const char* env_name(int port) { return port == 0 ? "WORKBENCH_COM1" : "WORKBENCH_COM2"; }

std::string resolve_path(int port) {
  const SerialPort& p = ports[port];
  if (!p.set_path.empty()) return p.set_path;
  const char* env = std::getenv(env_name(port));
  if (env && *env) return env;
  return "/dev/ttyS" + std::to_string(port);
}

SerialPort* known(int port) {
  SerialPort* p = port_of(port);
  if (!p) serial_set_error("There is no serial port " + std::to_string(port));
  return p;
}

// The port when it can be used, else nullptr with the reason as the last error.
SerialPort* usable(int port) {
  SerialPort* p = port_of(port);
  if (!p || !installed || !p->linked) {
    serial_set_error("COM" + std::to_string(port + 1) + " is not linked");
    return nullptr;
  }
  return p;
}
}  // namespace

void serial_set_port_path(int port, const char* path) {
  if (SerialPort* p = port_of(port)) p->set_path = path ? path : "";
}

const char* serial_port_path(int port) {
  if (!port_of(port)) return "";
  shown_path[port] = resolve_path(port);
  return shown_path[port].c_str();
}

const char* serial_port_path_origin(int port) {
  const SerialPort* p = port_of(port);
  if (!p) return "";
  if (!p->set_path.empty()) return "set";
  const char* env = std::getenv(env_name(port));
  return env && *env ? env_name(port) : "default";
}

std::string serial_port_path_problem(const char* path) {
  PortUrl url;
  return path ? port_url_parse(path, &url) : "";
}

void serial_set_abort_check(SerialAbortCheck check) { abort_check = check; }

const SerialPort& serial_port_unit(int port) { return ports[port == 1 ? 1 : 0]; }

bool port_wait_aborted() { return abort_check && abort_check(); }

int xc_entr(int buffer_kb) {
  serial_clear_error();
  if (buffer_kb <= 0 || buffer_kb > 65536) {
    serial_set_error("Serial driver: a receive buffer of " + std::to_string(buffer_kb) +
                     " KB cannot be made");
    return -1;
  }
  if (installed) xc_exit();
  for (SerialPort& p : ports) rx_ring_init(p.rx, size_t(buffer_kb) * 1024);
  installed = true;
  return 0;
}

int xc_exit() {
  for (SerialPort& p : ports) {
    port_detach(p);
    rx_ring_init(p.rx, 0);
  }
  installed = false;
  return 0;
}

int xc_link(int port, int handshake) {
  (void)handshake;  // no hardware handshake on this family's lines
  serial_clear_error();
  SerialPort* p = known(port);
  if (!p) return -1;
  if (!installed) {
    serial_set_error("The serial driver is not installed");
    return -1;
  }
  std::string path = resolve_path(port);
  if (port_holds(*p, path)) return 0;
  return port_attach(*p, path);
}

int xc_init(int port, int baud, int parity, int data, int stop) {
  serial_clear_error();
  SerialPort* p = port_of(port);
  LineCodes codes{baud, parity, data, stop};
  if (!p || !line_codes_valid(codes)) {
    serial_set_error("Serial line codes not known: baud " + std::to_string(baud) + ", parity " +
                     std::to_string(parity) + ", data " + std::to_string(data) + ", stop " +
                     std::to_string(stop));
    return -1;
  }
  return port_program(*p, codes);
}

int xc_probe(int port) {
  serial_clear_error();
  SerialPort* p = known(port);
  if (!p) return -1;
  std::string path = resolve_path(port);
  if (installed && port_holds(*p, path)) return 0;  // ours, and still there
  return port_probe(*p, path, installed);
}

bool serial_line_lost(int port) {
  SerialPort* p = port_of(port);
  if (!p || !installed || !p->linked) return false;
  // Looked at without taking bytes: bytes read here would sit unseen in the ring while the
  // caller's wait sleeps on the device. Only a hang-up with nothing left to read is read, so
  // that the read meets the end of the line.
  if (!p->lost && p->fd) {
    pollfd pfd{p->fd.get(), POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(pfd.revents & POLLIN))
      port_serve(*p);
  }
  if (p->lost) serial_set_error(port_lost_text(*p));
  return p->lost;
}

int32_t xc_test(int port) {
  SerialPort* p = usable(port);
  return p ? int32_t(port_received(*p)) : 0;
}

int xc_getc(int port) {
  SerialPort* p = usable(port);
  return p ? port_read_byte(*p) : -1;
}

int xc_uget(int port, void* buffer, int* count) {
  if (!count) return -1;
  int want = *count > 0 ? *count : 0;
  *count = 0;
  SerialPort* p = usable(port);
  if (!p) return want == 0 ? 0 : -1;
  *count = int(port_read(*p, static_cast<uint8_t*>(buffer), size_t(want)));
  return *count == want ? 0 : -1;
}

int xc_putc(int port, int byte) {
  SerialPort* p = usable(port);
  return p ? port_send_byte(*p, uint8_t(byte)) : -1;
}

int xc_uput(int port, const void* buffer, int n) {
  SerialPort* p = usable(port);
  if (!p || n < 0) return -1;
  return port_queue(*p, static_cast<const uint8_t*>(buffer), size_t(n));
}

int32_t xc_tcount(int port) {
  SerialPort* p = usable(port);
  return p ? int32_t(port_unsent(*p)) : 0;
}

int xc_flush(int port) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  port_discard_received(*p);
  return 0;
}

int xc_tflush(int port) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  port_discard_unsent(*p);
  return 0;
}
