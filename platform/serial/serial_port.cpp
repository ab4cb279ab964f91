// One serial port: attaching and detaching, receiving into the buffer, background sending with
// pacing where the line has no speed of its own, and the waits of the byte operations. What
// differs between a device and a network port is its kind's (port_kind.h).
#include "platform/serial/serial_port.h"

#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_error.h"

namespace {
// A paced line counts as busy without a break when the next byte comes this soon after the
// last one left: the wait wakes a little late, and that lateness must not add up over a
// transfer. A longer pause is a real gap on the line.
constexpr int64_t SLACK_NS = 10000000;
constexpr size_t TX_LIMIT = size_t(1) << 20;

int64_t now_ns() { return clock_now_us() * 1000; }

std::string port_name(const SerialPort& p) {
  return "COM" + std::to_string(p.number + 1) + " (" + p.path + ")";
}

void set_lost_error(const SerialPort& p) { serial_set_error(port_lost_text(p)); }

void clear_queue(SerialPort& p) {
  p.tx.clear();
  p.tx_head = 0;
}

// The one reset of a line: out of the wait, the device (and its lock) given up, nothing on
// its way out. What was received stays; detaching clears it, losing the device keeps it.
void close_line(SerialPort& p) {
  wait_remove(p.wait_id);
  p.wait_id = WaitId::NONE;
  if (p.fd) p.kind->close(p);
  clear_queue(p);
  p.tx_blocked = false;
  p.line_free_ns = 0;
}

// The device is gone: fail from now on; bytes already received stay readable. On a line that
// was open, EIO, ENXIO and ENODEV mean the far end went (an unplugged adapter, a closed pty),
// not a device that never answered, whichever of the read and the hang-up saw it first.
void lose(SerialPort& p, int err) {
  close_line(p);
  p.lost = true;
  p.lost_err = err == EIO || err == ENXIO || err == ENODEV ? PORT_GONE : err;
  set_lost_error(p);
}

size_t queued(const SerialPort& p) { return p.tx.size() - p.tx_head; }

short events(const SerialPort& p) {
  if (!p.fd) return 0;
  short ev = 0;
  if (rx_ring_space(p.rx) > 0) ev |= POLLIN;
  if (p.tx_blocked) ev |= POLLOUT;
  return ev;
}

bool held(const SerialPort& p) { return p.kind->held && p.kind->held(p); }

// Bytes handed to the device that are still on the line.
int64_t in_flight(SerialPort& p, int64_t now) {
  if (!p.fd) return 0;
  if (!p.paced) return p.kind->out_queue(p);
  if (p.line_free_ns <= now || p.char_ns <= 0) return 0;
  return (p.line_free_ns - now + p.char_ns - 1) / p.char_ns;
}

void receive(SerialPort& p) {
  while (p.fd) {
    size_t room = 0;
    uint8_t* dst = rx_ring_free_run(p.rx, &room);
    if (!dst) return;  // full: the rest waits in the device until the program reads
    ssize_t n = p.kind->read(p, dst, room);
    if (n > 0) {
      rx_ring_commit(p.rx, size_t(n));
      if (size_t(n) < room) return;
      continue;
    }
    if (n < 0) lose(p, errno);
    return;
  }
}

// The byte just written to a paced line occupies it for one character time.
void start_char(SerialPort& p, int64_t now) {
  int64_t start = p.line_free_ns;
  if (now - start > SLACK_NS) start = now;
  p.line_free_ns = start + p.char_ns;
}

void transmit(SerialPort& p) {
  while (p.fd && !p.tx_blocked && p.tx_head < p.tx.size() && !held(p)) {
    ssize_t n;
    if (p.paced) {
      int64_t now = now_ns();
      if (p.line_free_ns > now) break;  // the line is busy with the last byte
      n = p.kind->write(p, &p.tx[p.tx_head], 1);
      if (n == 1) {
        start_char(p, now);
        p.tx_head++;
        continue;
      }
    } else {
      n = p.kind->write(p, p.tx.data() + p.tx_head, p.tx.size() - p.tx_head);
      if (n > 0) {
        p.tx_head += size_t(n);
        continue;
      }
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      p.tx_blocked = true;
      break;
    }
    lose(p, n < 0 ? errno : PORT_GONE);
    return;
  }
  if (p.tx_head == p.tx.size()) clear_queue(p);
}

void on_ready(void* ctx, short revents) {
  SerialPort& p = *static_cast<SerialPort*>(ctx);
  if (!p.fd) return;
  if (revents & POLLOUT) p.tx_blocked = false;
  port_serve(p);
  if (p.fd && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // Take in everything that arrived before the hang-up; then give the port up, since
    // every poll would report the hang-up again at once.
    size_t before;
    do {
      before = p.rx.count;
      receive(p);
    } while (p.fd && p.rx.count > before);
    if (p.fd) lose(p, PORT_GONE);
  }
}

// Absolute µs of the next paced send, or -1.
int64_t on_deadline(void* ctx) {
  const SerialPort& p = *static_cast<SerialPort*>(ctx);
  if (!p.fd || !p.paced || p.tx_blocked || held(p)) return -1;
  // The next byte is due when the line is free; and a wait for the count of bytes not yet
  // sent to reach 0 must wake when the last one has left.
  if (p.tx_head >= p.tx.size() && p.line_free_ns <= now_ns()) return -1;
  return (p.line_free_ns + 999) / 1000;
}

void update_wait(SerialPort& p) {
  if (p.fd && p.wait_id != WaitId::NONE) wait_update(p.wait_id, p.fd.get(), events(p));
}

// Every pass sends what is due, but reads nothing: bytes read here, just before the poll, would
// sit unseen in the ring while the poll sleeps on a device with nothing left to report. They
// are read when the poll says so (on_ready), or by the operations that look for them.
void on_service(void* ctx) {
  SerialPort& p = *static_cast<SerialPort*>(ctx);
  if (!p.fd) return;
  transmit(p);
  update_wait(p);
}

std::string codes_text(const LineCodes& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d baud, %d data bits, %s parity, %d stop bits",
                line_baud(c.baud), c.data == 0 ? 7 : 8,
                c.parity == 0 ? "no" : (c.parity == 1 ? "odd" : "even"), c.stop == 1 ? 2 : 1);
  return buf;
}

// Programs the open line; the codes also set the pace of sending where it is paced here.
int apply_codes(SerialPort& p, const LineCodes& codes) {
  if (p.kind->program(p, codes) != 0) return -1;
  p.codes = codes;
  p.char_ns = line_char_ns(codes);
  return 0;
}
}  // namespace

int port_attach(SerialPort& p, const std::string& path) {
  port_detach(p);
  p.kind = &port_kind_for(path);
  if (p.kind->open(p, path) != 0) {
    p.kind->close(p);
    return -1;
  }
  const int fd = p.fd.get();
  p.path = path;
  p.linked = true;
  if (apply_codes(p, p.codes) != 0 && apply_codes(p, LineCodes{}) != 0) {
    serial_set_error(p.kind->error_text(p.number, path, ENOTTY));
    port_detach(p);
    return -1;
  }
  p.kind->discard(p, TCIOFLUSH);
  WaitSource s;
  s.fd = fd;
  s.events = events(p);
  s.ready = on_ready;
  s.deadline = on_deadline;
  s.service = on_service;
  s.ctx = &p;
  p.wait_id = wait_add(s);
  if (p.wait_id == WaitId::NONE) {
    serial_set_error("COM" + std::to_string(p.number + 1) + ": too many sources for the wait");
    port_detach(p);
    return -1;
  }
  return 0;
}

void port_detach(SerialPort& p) {
  close_line(p);
  p.linked = false;
  p.lost = false;
  p.lost_err = 0;
  rx_ring_clear(p.rx);
}

int port_probe(SerialPort& p, const std::string& path, bool installed) {
  const PortKind& kind = port_kind_for(path);
  const bool lost_here = p.linked && p.lost && p.path == path;
  // After a loss the port stays lost until it is linked again, as a device does: the probe
  // only says whether the far end would answer now.
  if (kind.probe_links && installed && !lost_here) return port_attach(p, path);
  return kind.check(p.number, path);
}

std::string port_lost_text(const SerialPort& p) {
  return p.kind->error_text(p.number, p.path, p.lost_err ? p.lost_err : PORT_GONE);
}

bool port_holds(SerialPort& p, const std::string& path) {
  if (!p.linked || p.lost || p.path != path) return false;
  port_serve(p);
  return !p.lost;
}

int port_program(SerialPort& p, const LineCodes& codes) {
  if (!p.linked || p.lost || !p.fd) {
    p.codes = codes;  // taken when the port is next attached
    p.char_ns = line_char_ns(codes);
    serial_set_error(std::string("COM") + std::to_string(p.number + 1) + " is not linked");
    return -1;
  }
  if (apply_codes(p, codes) != 0) {
    serial_set_error(port_name(p) + " cannot be set to " + codes_text(codes));
    return -1;
  }
  return 0;
}

void port_serve(SerialPort& p) {
  if (!p.fd) return;
  receive(p);
  transmit(p);
  update_wait(p);
}

size_t port_received(SerialPort& p) {
  wait_serve(0);  // every poll of the program serves every source
  port_serve(p);
  return p.rx.count;
}

int port_read_byte(SerialPort& p) {
  port_serve(p);
  int b = rx_ring_pop(p.rx);
  if (b >= 0) return b;
  if (p.lost) {
    set_lost_error(p);
    return -1;
  }
  if (clock_is_fake()) {
    // A fake clock never lets the wait block, but the other end of the line runs on real
    // time: give it the same bound in real time before the fake clock moves on.
    pollfd pfd{p.fd.get(), POLLIN, 0};
    if (::poll(&pfd, 1, int(XC_GETC_WAIT_US / 1000)) > 0) on_ready(&p, pfd.revents);
    b = rx_ring_pop(p.rx);
    if (b >= 0) return b;
  }
  int64_t deadline = clock_now_us() + XC_GETC_WAIT_US;
  for (;;) {
    wait_serve(deadline);
    b = rx_ring_pop(p.rx);
    if (b >= 0) return b;
    if (p.lost) {
      set_lost_error(p);
      return -1;
    }
    if (clock_now_us() >= deadline) break;
  }
  serial_set_error(port_name(p) + ": nothing received");
  return -1;
}

size_t port_read(SerialPort& p, uint8_t* out, size_t n) {
  port_serve(p);
  size_t got = rx_ring_take(p.rx, out, n);
  while (got < n) {
    int b = port_read_byte(p);
    if (b < 0) break;
    out[got++] = uint8_t(b);
    got += rx_ring_take(p.rx, out + got, n - got);
  }
  return got;
}

void port_discard_received(SerialPort& p) {
  port_serve(p);
  if (p.fd) p.kind->discard(p, TCIFLUSH);
  rx_ring_clear(p.rx);
  update_wait(p);
}

int port_queue(SerialPort& p, const uint8_t* bytes, size_t n) {
  if (p.lost || !p.fd) {
    set_lost_error(p);
    return -1;
  }
  if (queued(p) + n > TX_LIMIT) {
    serial_set_error(port_name(p) + ": the send queue is full");
    return -1;
  }
  p.tx.insert(p.tx.end(), bytes, bytes + n);
  port_serve(p);
  return 0;
}

int port_send_byte(SerialPort& p, uint8_t byte) {
  if (p.lost || !p.fd) {
    set_lost_error(p);
    return -1;
  }
  p.tx.push_back(byte);
  port_serve(p);
  // Enough for everything ahead of this byte at the programmed speed, and a second more.
  int64_t ahead = int64_t(queued(p)) + in_flight(p, now_ns()) + 1;
  int64_t limit = clock_now_us() + 2 * ahead * p.char_ns / 1000 + 1000000;
  for (;;) {
    if (p.lost || !p.fd) {
      set_lost_error(p);
      return -1;
    }
    int64_t now = clock_now_us();
    int64_t flying = in_flight(p, now * 1000);
    if (queued(p) == 0 && flying == 0) break;
    if (now >= limit) {
      clear_queue(p);
      serial_set_error(port_name(p) + ": the byte could not be sent (time-out)");
      return -1;
    }
    int64_t wake;
    if (p.tx_blocked || held(p))
      wake = limit;  // until the device takes bytes again
    else if (p.paced)
      wake = (p.line_free_ns + 999) / 1000;
    else
      wake = now + (int64_t(queued(p)) + flying) * p.char_ns / 1000 + 1000;
    if (wake > limit) wake = limit;
    if (wake < now) wake = now;
    wait_serve(wake);
    port_serve(p);
  }
  if (!p.paced) p.kind->drain(p);  // the last bits leave the UART itself
  return 0;
}

int64_t port_unsent(SerialPort& p) {
  port_serve(p);
  return int64_t(queued(p)) + in_flight(p, now_ns());
}

void port_discard_unsent(SerialPort& p) {
  clear_queue(p);
  if (p.fd && !p.paced) p.kind->discard(p, TCOFLUSH);
  int64_t now = now_ns();
  if (p.line_free_ns > now) p.line_free_ns = now;
}
